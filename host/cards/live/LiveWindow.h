#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cardview/Layout.h"
#include "cardview/View.h"
#include "host/cards/CardPosition.h"

namespace vork::host {

// What the live window shows, and when to ask for the next one (on the window's clock).
struct LiveCard {
  vork::cardview::View view;
  std::chrono::system_clock::time_point refreshAt;
};

struct LiveWindowOptions {
  std::string title;
  // The desktop entry's id: the Wayland app id and X11's WM_CLASS, by which the desktop finds the
  // entry's name and icon for the window.
  std::string appId;
  Size size;  // points, which are the desktop's logical pixels
  // Where the window goes on X11; without it the window manager places it. Wayland lets no
  // client place itself, so there both this and `moved` are left unused.
  std::optional<CardPosition> position;
  // Told where the window stands once a move has settled, and when it closes, if it moved.
  std::function<void(CardPosition)> moved;
  // The card's clock, which the refresh moments are on: its provider's.
  std::function<std::chrono::system_clock::time_point()> now;
};

enum class LiveWindowEnd {
  closed,
  // Closed while `next` was still at work on its thread (a download can take many seconds): the
  // thread holds nothing of the window's, but the process must end without waiting for it, and
  // without running the destructors of what it may be using (see runLiveHost).
  closedDuringRequest,
};

// Shows cards in an undecorated GTK window of `size` on the display that GTK opened: asks `next`
// for a card on a worker thread (it may block, for a download), draws it at the window's scale,
// and asks again once the card's refreshAt has passed. A press of the primary button drags the
// window. Escape, SIGTERM, SIGINT and SIGHUP close it; returns then.
LiveWindowEnd runLiveWindow(const LiveWindowOptions& options, std::function<LiveCard()> next);

}  // namespace vork::host
