#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "app/DownloadAllowance.h"
#include "app/LinkPolicy.h"
#include "app/ShellCommands.h"
#include "app/ShellState.h"
#include "appkit/ViewController.h"
#include "base/Error.h"
#include "webview/NavigationDelegate.h"
#include "webview/ScriptResult.h"
#include "webview/URL.h"

namespace vork::webview {
class WebView;
}

namespace vork::app {

// The shell's one screen: the crew site in a web view. After every finished page load it
// removes the site's "honor" section and reads the site's stored theme, which the status bar
// (the window's header bar) then follows. Create it with std::make_shared: the theme query's
// completion keeps the controller alive until it has run.
//
// Like a web app on the desktop: a new window for the site opens in this view and one for
// another site in the desktop's browser; mail and phone links go to the desktop's handlers;
// what the view cannot show is saved to the download folder, one download per page load when the
// page starts it without the user's click.
class WebViewController : public appkit::ViewController, public webview::NavigationDelegate {
 public:
  // Hands an address to the desktop. Tests put a recorder here: nothing is ever launched then.
  using DesktopOpener = std::function<void(const std::string& uri)>;

  // Opens the site's home page. A base URL that does not parse stops the process.
  WebViewController();
  // Opens another page: the same shell around a page of the caller's choosing (tests, demos).
  explicit WebViewController(std::string_view homeURL);
  ~WebViewController() override;

  appkit::StatusBarStyle preferredStatusBarStyle() const override;
  void loadView() override;
  void viewDidLoad() override;
  void webViewDidFinishNavigation(webview::WebView& webView) override;
  void webViewDidCommitNavigation(webview::WebView& webView) override;
  void viewWillAppear(bool animated) override;
  std::vector<appkit::KeyCommand> keyCommands() override;
  // Keeps the window's placement and the zoom for the next launch.
  void windowWillClose() override;

  // What the shell's keys do; tells whether the command used the key.
  bool perform(ShellCommand command);

  webview::NavigationActionPolicy decidePolicyForNavigationAction(webview::WebView& webView,
                                                                  const webview::NavigationAction& action) override;
  webview::NavigationResponsePolicy decidePolicyForNavigationResponse(
      webview::WebView& webView, const webview::NavigationResponse& response) override;
  void webViewDidRequestNewWindow(webview::WebView& webView, const webview::NavigationAction& action) override;
  webview::DownloadPolicy decidePolicyForDownload(webview::WebView& webView,
                                                  const webview::DownloadRequest& request) override;
  std::optional<std::filesystem::path> downloadDestination(webview::WebView& webView,
                                                           const std::string& suggestedName) override;
  void downloadDidEnd(webview::WebView& webView, const std::filesystem::path& destination) override;

  std::shared_ptr<webview::WebView> webView() const { return webView_; }
  void setDesktopOpener(DesktopOpener opener) { openOnDesktop_ = std::move(opener); }

 private:
  void themeQueryDidFinish(const webview::ScriptResult& result);

  webview::URL homeURL_;
  Result<std::filesystem::path> stateFile_;  // an error when the user has no state folder
  ShellState kept_;                          // as read at launch, then as it will be written
  Origin site_;                              // the home page's origin: its pages are the site's
  DesktopOpener openOnDesktop_;
  // Destinations handed out to downloads still running: two downloads of one name started
  // together must not be given the same free name.
  std::set<std::filesystem::path> downloadsInProgress_;
  DownloadAllowance downloadAllowance_;  // of the page the main frame shows
  std::shared_ptr<webview::WebView> webView_;
  bool lightTheme_ = false;  // the page's theme item last read "light"; never persisted
};

}  // namespace vork::app
