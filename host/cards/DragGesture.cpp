#include "host/cards/DragGesture.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace vork::host {

CardPosition CardDrag::cardAt(CardPosition pointer) const {
  return {.x = std::max(0, cardFrom.x + pointer.x - pointerFrom.x),
          .y = std::max(0, cardFrom.y + pointer.y - pointerFrom.y)};
}

bool KeptPlace::takesBack(CardPosition now) {
  constexpr int kTimesForOnePlace = 2;
  if (now == at_) {
    last_.reset();
    times_ = 0;
    return false;
  }
  times_ = last_ == now ? times_ + 1 : 1;
  last_ = now;
  return times_ <= kTimesForOnePlace;
}

std::optional<CardPosition> DragGesture::motion(CardPosition at, int threshold) {
  if (!pressedAt_) return std::nullopt;
  // A square around the press, as GTK measures its threshold.
  if (std::abs(at.x - pressedAt_->x) <= threshold && std::abs(at.y - pressedAt_->y) <= threshold) return std::nullopt;
  // The window manager has the drag from here on.
  return std::exchange(pressedAt_, std::nullopt);
}

}  // namespace vork::host
