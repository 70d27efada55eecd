/*
 * Tests whether one frame appears exactly within another, checking the bounds first because at()
 * does not.
 */
#include "Frame.h"

namespace vork::testing {

bool Frame::shows(const Frame& part, int x, int y) const {
  if (x < 0 || y < 0 || x + part.width > width || y + part.height > height) return false;
  for (int j = 0; j < part.height; ++j)
    for (int i = 0; i < part.width; ++i)
      if (at(x + i, y + j) != part.at(i, j)) return false;
  return true;
}

}  // namespace vork::testing
