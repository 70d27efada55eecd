#pragma once

#include <string>

namespace vork::webview {

class WebView;

// Told about the web view's page loads, on the main thread.
class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  // A load has finished: the page and its subresources are in. Not called for the error page
  // that WebKit shows after a failed load.
  virtual void webViewDidFinishNavigation(WebView& webView) = 0;
  // A load failed (network error, TLS error, timeout, cancelled). The default does nothing.
  virtual void webViewDidFailNavigation(WebView& webView, const std::string& error);
};

inline void NavigationDelegate::webViewDidFailNavigation(WebView&, const std::string&) {}

}  // namespace vork::webview
