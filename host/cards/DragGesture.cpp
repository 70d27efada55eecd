#include "host/cards/DragGesture.h"

#include <cstdlib>

namespace vork::host {

bool DragGesture::motion(CardPosition at, int threshold) {
  if (!pressedAt_) return false;
  // A square around the press, as GTK measures its threshold.
  if (std::abs(at.x - pressedAt_->x) <= threshold && std::abs(at.y - pressedAt_->y) <= threshold) return false;
  pressedAt_.reset();  // the window manager has the drag from here on
  return true;
}

}  // namespace vork::host
