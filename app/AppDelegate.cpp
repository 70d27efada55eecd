#include "app/AppDelegate.h"

#include "app/ShellRules.h"
#include "app/WebViewController.h"
#include "appkit/Screen.h"
#include "appkit/Window.h"

namespace vork::app {

AppDelegate::AppDelegate() : AppDelegate(homeURLText()) {}
AppDelegate::AppDelegate(std::string homeURL) : homeURL_(std::move(homeURL)) {}
AppDelegate::~AppDelegate() = default;

// The shell's view asks for its page as it loads, and WebKit then starts its web process (in its
// sandbox) and network process: started here, they come up while the application registers on
// the session bus and builds its window, instead of after.
Result<> AppDelegate::applicationWillFinishLaunching(appkit::Application&) {
  shell_ = std::make_shared<WebViewController>(homeURL_);
  shell_->loadViewIfNeeded();
  return {};
}

Result<> AppDelegate::applicationDidFinishLaunching(appkit::Application& application) {
  setWindow(std::make_shared<appkit::Window>(application, appkit::Screen::mainBounds()));
  window_->setRootViewController(shell_ ? shell_ : std::make_shared<WebViewController>(homeURL_));
  window_->makeKeyAndVisible();
  return {};
}

}  // namespace vork::app
