#include "app/WebViewController.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ShellRules.h"
#include "webview/WebView.h"

namespace vork::app {

namespace {

[[noreturn]] void brokenInvariant(const char* what) {
  std::fprintf(stderr, "VORK: %s\n", what);
  std::abort();
}

webview::URL parseHome(std::string_view text) {
  auto url = webview::URL::parse(text);
  if (!url) {
    std::fprintf(stderr, "VORK: the home page address '%.*s' does not parse\n", static_cast<int>(text.size()),
                 text.data());
    std::abort();
  }
  return *url;
}

}  // namespace

WebViewController::WebViewController() : WebViewController(homeURLText()) {}

WebViewController::WebViewController(std::string_view homeURL) : homeURL_(parseHome(homeURL)) {}

WebViewController::~WebViewController() {
  if (webView_) webView_->setNavigationDelegate(nullptr);
}

appkit::StatusBarStyle WebViewController::preferredStatusBarStyle() const { return statusBarStyle(lightTheme_); }

void WebViewController::loadView() {
  // The default store is the persistent one: cookies, cache and local storage (the site's theme
  // item among them) outlive the process.
  webView_ = std::make_shared<webview::WebView>(webview::WebViewConfiguration{});
  webView_->setNavigationDelegate(this);
  webView_->setBounces(webview::Bounces::off);
  webView_->setBackForwardGestures(webview::BackForwardGestures::on);
  setView(webView_);
}

void WebViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  if (!view() || !webView_) brokenInvariant("viewDidLoad without a web view");
  webView_->setBackgroundColor(Color::white());
  webView_->load(firstRequest(homeURL_.text()));
}

void WebViewController::webViewDidFinishNavigation(webview::WebView& webView) {
  // Both go to the view that finished, the second right after the first: evaluations on one
  // view run in submission order, so the theme is read from the page without its section.
  webView.evaluateJavaScript(hideHonorJS);
  auto self = std::static_pointer_cast<WebViewController>(shared_from_this());
  webView.evaluateJavaScript(themeQueryJS,
                             [self](const webview::ScriptResult& result) { self->themeQueryDidFinish(result); });
}

void WebViewController::viewWillAppear(bool animated) {
  // The shell is never put inside a navigation container, so there is no bar to hide here.
  ViewController::viewWillAppear(animated);
}

void WebViewController::themeQueryDidFinish(const webview::ScriptResult& result) {
  // A failed query or a missing item says nothing about the page's theme: keep what we have.
  const std::optional<std::string> text =
      result.kind == webview::ResultKind::text ? std::optional<std::string>(result.text) : std::nullopt;
  if (const auto light = lightThemeAfterQuery(text)) {
    lightTheme_ = *light;
    setNeedsStatusBarAppearanceUpdate();
  }
}

}  // namespace vork::app
