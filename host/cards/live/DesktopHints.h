#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/cards/live/LiveWindow.h"

typedef struct _GdkSurface GdkSurface;

namespace vork::cardview {

// Names the program for the desktop before GTK opens its display: the Wayland app id and, on X11,
// both halves of WM_CLASS (GTK would capitalise the class's first letter), so that the desktop
// entry whose id this is matches the window (StartupWMClass).
void nameProgram(const std::string& appId);

// The live card's window as an X11 window manager sees it: the EWMH hints GTK 4 no longer offers,
// and the window's place on the screen, which GTK 4 neither tells nor sets. Only this adapter's
// .cpp includes Xlib.
class X11CardWindow {
 public:
  // What the window manager did to the window, reported from GTK's event dispatch.
  enum class Event { mapped, configured };

  // Null when the surface is not on an X11 display (under Wayland, say). The surface must be
  // realized and outlive the result.
  static std::unique_ptr<X11CardWindow> attach(GdkSurface* surface, std::function<void(Event)> onEvent);
  ~X11CardWindow();
  X11CardWindow(const X11CardWindow&) = delete;
  X11CardWindow& operator=(const X11CardWindow&) = delete;

  // Moves the window's top-left corner to `p`, kept on the screen.
  void moveTo(ScreenPoint p);
  // The window's top-left corner on the screen; nullopt when the window is gone.
  std::optional<ScreenPoint> position() const;

 private:
  struct State;
  explicit X11CardWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vork::cardview
