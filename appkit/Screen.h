#pragma once

#include "base/Geometry.h"

namespace vork::appkit {

// The screen the application shows its window on.
struct Screen {
  // The part of the first monitor that windows may cover: the whole monitor minus panels and
  // docks where the window system says so (X11's work area), else the monitor's geometry.
  // Only inside a running application, which has a display: outside one is a broken invariant.
  static Rect mainBounds();
};

}  // namespace vork::appkit
