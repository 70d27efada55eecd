#pragma once

#include <memory>

#include "base/Geometry.h"
#include "appkit/StatusBarStyle.h"

namespace vork::appkit {

class Application;
class ViewController;

// A top-level window with a header bar. The header bar plays the part of the status bar: its
// colour scheme follows the root view controller's preferred status-bar style.
class Window {
 public:
  // A window of the given size, kept alive by the application while it is open.
  Window(Application& application, Rect frame);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void setRootViewController(std::shared_ptr<ViewController> controller);
  std::shared_ptr<ViewController> rootViewController() const { return root_; }

  // Loads the root controller's view, shows it and presents the window: a normal window fills
  // the work area with its header bar; in full-screen mode the header bar is hidden.
  void makeKeyAndVisible();

  // Reads the root controller's preferred style and redraws the header bar to match.
  void updateStatusBarAppearance();
  // The scheme the header bar is drawn in now: the page's, or the desktop's while it follows that.
  ColorScheme colorScheme() const;
  bool isFullscreen() const;
  // Whether the header bar is on screen now.
  bool showsHeaderBar() const;

  struct Native;
  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
  std::shared_ptr<ViewController> root_;
};

}  // namespace vork::appkit
