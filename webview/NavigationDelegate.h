#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vork::webview {

class WebView;

// A navigation the page or the user asked for, before it starts.
struct NavigationAction {
  std::string url;
  bool userGesture = false;  // a click or a key press started it, not a timer or a frame
};

enum class NavigationActionPolicy {
  allow,
  cancel,  // the view stays where it is
};

// The server's answer, before the view shows it.
struct NavigationResponse {
  std::string url;
  std::string mimeType;
  bool canShowMIMEType = true;
  std::string contentDisposition;  // the header's value, or empty
};

enum class NavigationResponsePolicy {
  allow,
  cancel,
  download,  // saved to a file instead; see downloadDestination
};

// Told about the web view's page loads, on the main thread.
class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  // A load has finished: the page and its subresources are in. Not called for the error page
  // that WebKit shows after a failed load.
  virtual void webViewDidFinishNavigation(WebView& webView) = 0;
  // A load failed (network error, TLS error, timeout, cancelled). The default does nothing.
  virtual void webViewDidFailNavigation(WebView& webView, const std::string& error);

  // Each navigation of the view, before it starts. The default allows it.
  virtual NavigationActionPolicy decidePolicyForNavigationAction(WebView&, const NavigationAction&) {
    return NavigationActionPolicy::allow;
  }
  // Each response the view is about to show. The default shows it (or lets WebKit fail on it).
  virtual NavigationResponsePolicy decidePolicyForNavigationResponse(WebView&, const NavigationResponse&) {
    return NavigationResponsePolicy::allow;
  }
  // The page asked for a new window (target=_blank, window.open). The web view never opens one;
  // the default drops the request.
  virtual void webViewDidRequestNewWindow(WebView&, const NavigationAction&) {}
  // Where a download is saved; none cancels it. The file must not exist: it is never overwritten.
  virtual std::optional<std::filesystem::path> downloadDestination(WebView&, const std::string& suggestedName) {
    (void)suggestedName;
    return std::nullopt;
  }
  // A download that was given a destination has ended, saved there or not.
  virtual void downloadDidEnd(WebView&, const std::filesystem::path&) {}
};

inline void NavigationDelegate::webViewDidFailNavigation(WebView&, const std::string&) {}

}  // namespace vork::webview
