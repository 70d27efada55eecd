#include "app/WebViewController.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "app/DownloadName.h"
#include "app/ShellRules.h"
#include "app/ShellStateFile.h"
#include "appkit/Window.h"
#include "base/Error.h"
#include "webview/Desktop.h"
#include "webview/WebView.h"

namespace vork::app {

namespace {

// A link the desktop could not open costs the user that link, not the shell: one line says so.
void openOnTheDesktop(const std::string& uri) {
  webview::openWithDesktop(uri, [](Result<> opened) {
    if (!opened) std::fprintf(stderr, "VORK: %s\n", opened.error().message().c_str());
  });
}

// The home page is compiled in (checked when the build was configured) or chosen by a test host.
webview::URL parseHome(std::string_view text) {
  auto url = webview::URL::parse(text);
  if (!url) fatal("the home page address does not parse: " + url.error().message());
  return *url;
}

}  // namespace

WebViewController::WebViewController() : WebViewController(homeURLText()) {}

WebViewController::WebViewController(std::string_view homeURL)
    : homeURL_(parseHome(homeURL)),
      stateFile_(userShellStateFile()),
      kept_(stateFile_ ? loadShellState(*stateFile_) : ShellState{}),
      site_(originOf(homeURL_.text()).value_or(Origin{})),
      openOnDesktop_(openOnTheDesktop) {}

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
  if (!view() || !webView_) fatal("viewDidLoad without a web view");
  webView_->setBackgroundColor(Color::white());
  webView_->setZoom(kept_.zoom);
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

void WebViewController::webViewDidCommitNavigation(webview::WebView& webView) {
  downloadAllowance_.pageDidCommit();
  // The page stays in the view whatever site it is on; the header bar says when it is not ours.
  if (window()) window()->setSubtitle(originLabel(site_, webView.currentURL()));
}

void WebViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (window() && kept_.windowSize)
    window()->setRestoredPlacement(
        appkit::WindowPlacement{kept_.windowSize->width, kept_.windowSize->height, kept_.maximized});
}

std::vector<appkit::KeyCommand> WebViewController::keyCommands() {
  std::vector<appkit::KeyCommand> commands;
  const std::weak_ptr<ViewController> weak = weak_from_this();
  for (const Shortcut& shortcut : kShortcuts) {
    const ShellCommand command = shortcut.command;
    commands.push_back({std::string(shortcut.accelerator), [weak, command] {
                          const auto self = std::static_pointer_cast<WebViewController>(weak.lock());
                          return self && self->perform(command);
                        }});
  }
  return commands;
}

bool WebViewController::perform(ShellCommand command) {
  if (!webView_) return false;
  switch (command) {
    case ShellCommand::reload:
      webView_->reload();
      return true;
    case ShellCommand::reloadBypassingCache:
      webView_->reloadBypassingCache();
      return true;
    case ShellCommand::stopLoading:
      return webView_->stopLoading();  // otherwise Escape is the page's
    case ShellCommand::goHome:
      webView_->load(firstRequest(homeURL_.text()));
      return true;
    case ShellCommand::zoomIn:
      webView_->setZoom(zoomedIn(webView_->zoom()));
      return true;
    case ShellCommand::zoomOut:
      webView_->setZoom(zoomedOut(webView_->zoom()));
      return true;
    case ShellCommand::resetZoom:
      webView_->setZoom(kDefaultZoom);
      return true;
    case ShellCommand::print:
      webView_->print();
      return true;
    case ShellCommand::quit:
      if (window()) window()->close();
      return true;
  }
  return false;
}

void WebViewController::windowWillClose() {
  if (webView_) kept_.zoom = webView_->zoom();
  if (const auto placement = window() ? window()->placement() : std::nullopt) {
    kept_.windowSize = WindowSize{placement->width, placement->height};
    kept_.maximized = placement->maximized;
  }
  // The window closes either way; its state is only lost for the next start.
  if (const auto saved = stateFile_ ? saveShellState(*stateFile_, kept_) : fail(stateFile_.error()); !saved)
    std::fprintf(stderr, "VORK: cannot keep the window's state: %s\n", saved.error().message().c_str());
}

void WebViewController::themeQueryDidFinish(const webview::ScriptResult& result) {
  // A failed query or a missing item says nothing about the page's theme: keep what we have.
  const std::optional<std::string> text =
      result && result->kind == webview::ResultKind::text ? std::optional<std::string>(result->text) : std::nullopt;
  if (const auto light = lightThemeAfterQuery(text)) {
    lightTheme_ = *light;
    setNeedsStatusBarAppearanceUpdate();
  }
}

webview::NavigationActionPolicy WebViewController::decidePolicyForNavigationAction(
    webview::WebView&, const webview::NavigationAction& action) {
  switch (routeNavigation(classifyLink(site_, action.url), action.userGesture)) {
    case NavigationRoute::loadInShell:
      return webview::NavigationActionPolicy::allow;
    case NavigationRoute::handToDesktop:
      openOnDesktop_(action.url);
      return webview::NavigationActionPolicy::cancel;
    case NavigationRoute::refuse:
      return webview::NavigationActionPolicy::cancel;
  }
  return webview::NavigationActionPolicy::cancel;
}

void WebViewController::webViewDidRequestNewWindow(webview::WebView& webView, const webview::NavigationAction& action) {
  switch (routeNewWindow(classifyLink(site_, action.url))) {
    case NewWindowRoute::loadInShell:
      webView.load({action.url});
      break;
    case NewWindowRoute::handToDesktop:
      openOnDesktop_(action.url);
      break;
    case NewWindowRoute::refuse:
      break;
  }
}

webview::NavigationResponsePolicy WebViewController::decidePolicyForNavigationResponse(
    webview::WebView&, const webview::NavigationResponse& response) {
  switch (routeResponse(response.canShowMIMEType, response.contentDisposition)) {
    case ResponseRoute::show:
      return webview::NavigationResponsePolicy::allow;
    case ResponseRoute::download:
      return webview::NavigationResponsePolicy::download;
  }
  return webview::NavigationResponsePolicy::cancel;
}

webview::DownloadPolicy WebViewController::decidePolicyForDownload(webview::WebView&,
                                                                   const webview::DownloadRequest& request) {
  switch (downloadAllowance_.admit(request.userGesture ? DownloadTrigger::user : DownloadTrigger::page)) {
    case DownloadVerdict::allow:
      return webview::DownloadPolicy::allow;
    case DownloadVerdict::refuse:
      // One line per page load, however many the page goes on to try.
      if (downloadAllowance_.refusedThisLoad() == 1)
        std::fputs(
            "VORK: the page started another download without a click; it is refused, as are any more "
            "until the next page load\n",
            stderr);
      return webview::DownloadPolicy::refuse;
  }
  return webview::DownloadPolicy::refuse;
}

std::optional<std::filesystem::path> WebViewController::downloadDestination(webview::WebView&,
                                                                            const std::string& suggestedName) {
  const auto folder = downloadFolder(webview::desktopDownloadFolder(), webview::homeFolder());
  auto destination = uniqueDownloadPath(folder, suggestedName, [this](const std::filesystem::path& p) {
    std::error_code ignored;
    return downloadsInProgress_.contains(p) ||
           std::filesystem::symlink_status(p, ignored).type() != std::filesystem::file_type::not_found;
  });
  if (destination) downloadsInProgress_.insert(*destination);
  return destination;
}

void WebViewController::downloadDidEnd(webview::WebView&, const std::filesystem::path& destination) {
  downloadsInProgress_.erase(destination);
}

}  // namespace vork::app
