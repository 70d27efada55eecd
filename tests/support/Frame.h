#pragma once

#include <cstdint>
#include <vector>

namespace vork::testing {

// What a screen shows, its pixels as 0xRRGGBB, row by row from the top: a compositor's output
// (ScreenCopy) or an X display's root window (XScreen).
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;

  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
  // Whether `part` stands in this frame with its top-left corner at (x, y).
  bool shows(const Frame& part, int x, int y) const;
};

}  // namespace vork::testing
