#pragma once

#include "base/Geometry.h"

namespace vork::appkit {

// The screen the application shows its window on.
struct Screen {
  // The part of the first monitor that windows may cover: the whole monitor minus panels and
  // docks where the window system says so (X11's work area), else the monitor's geometry.
  // Stops the process when there is no display, as nothing could be shown.
  static Rect mainBounds();
};

}  // namespace vork::appkit
