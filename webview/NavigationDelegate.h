#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vork::webview {

class WebView;

// A navigation the page or the user asked for, before it starts.
struct NavigationAction {
  std::string url;
  // A click or a key press started it, or a script that one ran (WebKit lets a timer set then
  // carry it for a moment); not the page on its own, a frame, a redirect of the page's own.
  bool userGesture = false;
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
  download,  // saved to a file instead; see decidePolicyForDownload and downloadDestination
};

// A download about to start, whichever way it came: a link with `download`, or a response that
// became one (see decidePolicyForNavigationResponse), in the page or in one of its frames.
struct DownloadRequest {
  std::string url;           // after any redirects
  bool userGesture = false;  // a click or a key press started the navigation it came from
};

enum class DownloadPolicy {
  allow,
  refuse,  // cancelled before it has a destination: nothing is written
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
  // The main frame has committed a new load: a new page, or the same one reloaded, replaces the
  // last (WebKit's error page after a failed load too). Not called for a navigation within the
  // page (a fragment, the history API), for a frame's load, nor for a navigation that became a
  // download. The default does nothing.
  virtual void webViewDidCommitNavigation(WebView&) {}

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
  // Each download before it starts. The default allows it.
  virtual DownloadPolicy decidePolicyForDownload(WebView&, const DownloadRequest&) { return DownloadPolicy::allow; }
  // Where an allowed download is saved; none cancels it. The file must not exist: it is never overwritten.
  virtual std::optional<std::filesystem::path> downloadDestination(WebView&, const std::string& suggestedName) {
    (void)suggestedName;
    return std::nullopt;
  }
  // A download that was given a destination has ended, saved there or not.
  virtual void downloadDidEnd(WebView&, const std::filesystem::path&) {}
};

inline void NavigationDelegate::webViewDidFailNavigation(WebView&, const std::string&) {}

}  // namespace vork::webview
