#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cardview/Layout.h"
#include "cardview/View.h"

namespace vork::cardview {

// What the live window shows, and when to ask for the next one.
struct LiveCard {
  View view;
  std::chrono::system_clock::time_point refreshAt;
};

// A place on the screen in the window system's own pixels, origin at the top-left corner.
struct ScreenPoint {
  int x = 0;
  int y = 0;

  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct LiveWindowOptions {
  std::string title;
  // The desktop entry's id: the Wayland app id and X11's WM_CLASS, by which the desktop finds the
  // entry's name and icon for the window.
  std::string appId;
  Size size;  // points, which are the desktop's logical pixels
  // Where the window goes on X11; without it the window manager places it. Wayland lets no
  // client place itself, so there both this and `moved` are left unused.
  std::optional<ScreenPoint> position;
  // Told where the window stands once a move has settled, and when it closes, if it moved.
  std::function<void(ScreenPoint)> moved;
};

enum class LiveWindowEnd { closed, noDisplay };

// Shows cards in an undecorated GTK window of `size`: asks `next` for a card on a worker thread
// (it may block, for a download), draws it at the window's scale, and asks again once the card's
// refreshAt has passed. A press of the primary button drags the window. Escape, SIGTERM, SIGINT
// and SIGHUP close it; returns then, or at once without a display.
LiveWindowEnd runLiveWindow(const LiveWindowOptions& options, std::function<LiveCard()> next);

}  // namespace vork::cardview
