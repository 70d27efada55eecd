#pragma once

#include <limits>
#include <string>
#include <vector>

#include "base/Geometry.h"

// The card's view tree: plain values that say what to draw, not how. Layout gives each node a
// frame; a renderer draws the frames. All lengths and font sizes are points.
namespace vork::cardview {

enum class Weight { regular, bold };

// The system typeface at a size and weight.
struct Font {
  double size = 17;
  Weight weight = Weight::regular;

  static Font system(double size, Weight weight) { return {size, weight}; }
  friend bool operator==(const Font&, const Font&) = default;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

// Where a child sits inside a larger frame.
struct Alignment {
  HorizontalAlignment horizontal = HorizontalAlignment::center;
  VerticalAlignment vertical = VerticalAlignment::center;

  static constexpr Alignment center() { return {}; }
  static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
};

inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct View {
  enum class Kind {
    text,        // `text` in `font` and `color`
    vstack,      // children top to bottom, `spacing` apart, aligned by `horizontal`
    hstack,      // children left to right, `spacing` apart, aligned by `vertical`
    inset,       // the one child with `length` of room on each edge
    frame,       // the one child in a frame up to `maxWidth` × `maxHeight`, placed by `alignment`
    background,  // the one child over a fill of `color` that covers its frame
  };

  Kind kind = Kind::text;
  std::string text;
  Font font;
  Color color;
  double spacing = 0;
  HorizontalAlignment horizontal = HorizontalAlignment::center;
  VerticalAlignment vertical = VerticalAlignment::center;
  double length = 0;
  double maxWidth = infinity;
  double maxHeight = infinity;
  Alignment alignment;
  std::vector<View> children;

  // Modifiers: each wraps this view in a new node.
  View padding(double inset) const;
  View frame(double maxW, double maxH, Alignment a) const;
  View background(Color fill) const;
};

View text(std::string string, Font font, Color color);
View vstack(HorizontalAlignment alignment, double spacing, std::vector<View> children);
View hstack(VerticalAlignment alignment, double spacing, std::vector<View> children);

}  // namespace vork::cardview
