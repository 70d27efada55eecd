/*
 * At launch, makes a window as large as the main screen's bounds, gives it a web view controller
 * for the stored home address, and shows it last, once its content is in place.
 */
#include "app/AppDelegate.h"

#include "app/ShellRules.h"
#include "app/WebViewController.h"
#include "appkit/Screen.h"
#include "appkit/Window.h"

namespace vork::app {

AppDelegate::AppDelegate() : AppDelegate(homeURLText()) {}
AppDelegate::AppDelegate(std::string homeURL) : homeURL_(std::move(homeURL)) {}
AppDelegate::~AppDelegate() = default;

Result<> AppDelegate::applicationDidFinishLaunching(appkit::Application& application) {
  setWindow(std::make_shared<appkit::Window>(application, appkit::Screen::mainBounds()));
  if (window_) window_->setRootViewController(std::make_shared<WebViewController>(homeURL_));
  window_->makeKeyAndVisible();
  return {};
}

}  // namespace vork::app
