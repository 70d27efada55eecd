#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "cardview/Layout.h"
#include "cardview/View.h"

namespace vork::cardview {

// What the live window shows, and when to ask for the next one.
struct LiveCard {
  View view;
  std::chrono::system_clock::time_point refreshAt;
};

struct LiveWindowOptions {
  std::string title;
  Size size;  // points, which are the desktop's logical pixels
};

enum class LiveWindowEnd { closed, noDisplay };

// Shows cards in an undecorated GTK window of `size`: asks `next` for a card on a worker thread
// (it may block, for a download), draws it at the window's scale, and asks again once the card's
// refreshAt has passed. Escape closes the window; returns then, or at once without a display.
LiveWindowEnd runLiveWindow(const LiveWindowOptions& options, std::function<LiveCard()> next);

}  // namespace vork::cardview
