#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "appkit/StatusBarStyle.h"
#include "base/Geometry.h"

namespace vork::appkit {

class Application;
class ViewController;

// A normal window's size (when not maximised) and whether it is maximised.
struct WindowPlacement {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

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

  // Loads the root controller's view, shows it and presents the window: a normal window fills
  // the work area with its header bar; in full-screen mode the header bar is hidden.
  void makeKeyAndVisible();

  // The placement a normal window restores when it is made visible, instead of filling the work
  // area; set it before makeKeyAndVisible. A full-screen window ignores it.
  void setRestoredPlacement(std::optional<WindowPlacement> placement);
  // The placement now; none in full-screen mode, whose size is the screen's.
  std::optional<WindowPlacement> placement() const;

  // Does what pressing the key does: the root controller's key command for that accelerator.
  // Returns whether one took it.
  bool performKeyEquivalent(std::string_view accelerator);
  // Closes the window as its close button does.
  void close();

  // Reads the root controller's preferred style and redraws the header bar to match.
  void updateStatusBarAppearance();
  // The scheme the header bar is drawn in now: the page's, or the desktop's while it follows that.
  ColorScheme colorScheme() const;
  // A second line under the title in the header bar (the origin of a page outside the site);
  // empty removes it. Nothing in full-screen mode, which has no header bar.
  void setSubtitle(std::string_view text);
  // The second line as shown now; empty when there is none.
  std::string subtitle() const;
  // Whether the header bar is on screen now.
  bool showsHeaderBar() const;

  struct Native;
  Native& native() const { return *native_; }

 private:
  void installKeyCommands();
  void notifyWillClose();

  std::unique_ptr<Native> native_;
  std::shared_ptr<ViewController> root_;
};

}  // namespace vork::appkit
