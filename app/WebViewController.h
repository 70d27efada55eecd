#pragma once

#include <memory>
#include <string_view>

#include "appkit/ViewController.h"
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
class WebViewController : public appkit::ViewController, public webview::NavigationDelegate {
 public:
  // Opens the site's home page. A base URL that does not parse stops the process.
  WebViewController();
  // Opens another page: the same shell around a page of the caller's choosing (tests, demos).
  explicit WebViewController(std::string_view homeURL);
  ~WebViewController() override;

  appkit::StatusBarStyle preferredStatusBarStyle() const override;
  void loadView() override;
  void viewDidLoad() override;
  void webViewDidFinishNavigation(webview::WebView& webView) override;
  void viewWillAppear(bool animated) override;

  std::shared_ptr<webview::WebView> webView() const { return webView_; }

 private:
  void themeQueryDidFinish(const webview::ScriptResult& result);

  webview::URL homeURL_;
  std::shared_ptr<webview::WebView> webView_;
  bool lightTheme_ = false;  // the page's theme item last read "light"; never persisted
};

}  // namespace vork::app
