#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "host/cards/CardPosition.h"

typedef struct _GdkSurface GdkSurface;

namespace vork::host {

// The live card's window as an X11 window manager sees it: its map and moves, and its place on the
// screen, which GTK 4 neither tells nor sets. Only this adapter's .cpp includes Xlib.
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
  void moveTo(CardPosition p);
  // The window's top-left corner on the screen; nullopt when the window is gone.
  std::optional<CardPosition> position() const;
  // Where the card first stands with nothing remembered: the work area's top-right corner inside
  // its margin (see FirstPlace.h), the work area as the window manager keeps it (_NET_WORKAREA)
  // or as the panels' struts leave it.
  CardPosition firstPlace() const;

 private:
  struct State;
  explicit X11CardWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vork::host
