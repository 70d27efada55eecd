#pragma once

// Sizes, frames and colours, shared by the widget's card, its host and the app's windows.
namespace vork {

// A size in points: one point is one logical pixel of the desktop, 1/72 inch on paper.
struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

// A frame in points, origin at the top-left corner of its container, y growing downwards.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  Size size() const { return {width, height}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An sRGB colour, each component a fraction from 0 to 1, alpha not premultiplied.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static constexpr Color white() { return {1, 1, 1, 1}; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace vork
