#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "appkit/Application.h"

namespace vork::appkit {
class Window;
}

namespace vork::app {

class WebViewController;

// The application's reverse-DNS identifier; the desktop entry carries the same name.
inline constexpr std::string_view kApplicationId = "vork.mirtal.VORK";

// Opens the shell's one window, sized to the screen, with the web shell as its only screen.
class AppDelegate : public appkit::ApplicationDelegate {
 public:
  // The site's home page, compiled in.
  AppDelegate();
  // Another home page: the same app on a page of the caller's choosing (the app's test host).
  explicit AppDelegate(std::string homeURL);
  ~AppDelegate() override;

  Result<> applicationWillFinishLaunching(appkit::Application& application) override;
  Result<> applicationDidFinishLaunching(appkit::Application& application) override;

  std::shared_ptr<appkit::Window> window() const { return window_; }
  void setWindow(std::shared_ptr<appkit::Window> window) { window_ = std::move(window); }

 private:
  std::string homeURL_;
  std::shared_ptr<WebViewController> shell_;  // made, and its page loading, before the window
  std::shared_ptr<appkit::Window> window_;    // none until launch; then the app's only window
};

}  // namespace vork::app
