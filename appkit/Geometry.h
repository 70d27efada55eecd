#pragma once

namespace vork::appkit {

// A rectangle in points (GTK's logical pixels), origin at the top left.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An sRGB colour, components 0…1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  static constexpr Color white() { return {1, 1, 1, 1}; }
};

}  // namespace vork::appkit
