#pragma once

#include <optional>
#include <string>

#include "base/Geometry.h"
#include "cardview/View.h"
#include "host/cards/CardPosition.h"
#include "host/days/SystemWorld.h"

namespace vork::host {

// What the card shows itself as, on every display.
struct CardLook {
  std::string title;  // the window's name
  std::string appId;  // the desktop entry's id: X11's WM_CLASS, a layer surface's namespace
  vork::Size points;  // the card's size in points, the desktop's logical pixels
};

// Where the desktop card is drawn: an X11 window or a Wayland layer surface. Each keeps the view
// it was last given, to draw it again when the display's scale changes or a part of it must be
// shown again.
class CardSurface {
 public:
  virtual ~CardSurface() = default;

  // The display connection, watched in the loop's one poll.
  virtual WatchedFd connection() = 0;
  // Draws `view`, now or as soon as the display lets it.
  virtual void show(const vork::cardview::View& view) = 0;
  // Where the user left the card, when they moved it; nothing where the desktop places it.
  virtual std::optional<CardPosition> movedTo() const = 0;
};

}  // namespace vork::host
