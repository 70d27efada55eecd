#include "host/cards/DragGesture.h"

#include <cstdlib>
#include <utility>

namespace vork::host {

std::optional<CardPosition> DragGesture::motion(CardPosition at, int threshold) {
  if (!pressedAt_) return std::nullopt;
  // A square around the press, as GTK measures its threshold.
  if (std::abs(at.x - pressedAt_->x) <= threshold && std::abs(at.y - pressedAt_->y) <= threshold) return std::nullopt;
  // The window manager has the drag from here on.
  return std::exchange(pressedAt_, std::nullopt);
}

}  // namespace vork::host
