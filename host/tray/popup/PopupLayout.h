#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/tray/popup/PopupMenu.h"

// Where the popup's rows go and where the popup goes on the screen: pure functions of the items,
// their labels' widths and the screen, in whole pixels. Measured, then placed, then drawn
// (PopupPainter); the window (PopupWindow) asks these which row is under the pointer.
namespace vork::host {

// The popup's lengths at scale 1; each is multiplied by the display's whole scale.
struct PopupMetrics {
  static constexpr int kPad = 4;               // above the first row and below the last, left and right
  static constexpr int kRowHeight = 28;        // an item's or a heading's row
  static constexpr int kSeparatorHeight = 9;   // a separator's row, its line in the middle
  static constexpr int kMarkWidth = 26;        // the ✓ column before the labels
  static constexpr int kTrailing = 18;         // after the longest label
  static constexpr int kMinWidth = 150;        // a popup of short labels is still easy to hit
  static constexpr double kFontPixels = 14.5;  // the labels' size
};

struct PopupBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  friend bool operator==(const PopupBox&, const PopupBox&) = default;
};

struct PopupLayout {
  int scale = 1;
  int width = 0;
  int height = 0;
  std::vector<PopupBox> rows;   // one per item, in the popup's own coordinates
  std::vector<PopupBox> marks;  // each row's ✓ column
  int labelX = 0;               // where every label starts
};

// The width a label takes in pixels at the layout's scale (the painter's measure; a fake in tests).
using PopupLabelWidth = std::function<int(const std::string& label)>;

// The rows of `items` one under the other, as wide as the widest label needs and at most
// `maxWidth` (a label wider than that is cut by the painter).
PopupLayout layOutPopup(const std::vector<PopupItem>& items, int scale, int maxWidth, const PopupLabelWidth& width);

// Whether an item can be chosen: not a heading, not a separator, not disabled.
bool choosable(const PopupItem& item);

// The row under a point of the popup's own coordinates, when there is one.
std::optional<std::size_t> rowAt(const PopupLayout& layout, int x, int y);

enum class PopupStep { down, up };

// The choosable item after (or before) `from`, going round at the ends; the first (or last)
// choosable one from nothing; nothing when no item is choosable.
std::optional<std::size_t> stepChoice(const std::vector<PopupItem>& items, std::optional<std::size_t> from,
                                      PopupStep step);

// The popup's top-left corner for a popup of `size` opened at the point (x, y) of a screen area:
// right of and below the point, or left of and above it where it would cross the area's right or
// bottom edge; always inside the area where it fits, at its top-left corner where it does not.
PopupBox placePopup(int x, int y, int width, int height, const PopupBox& area);

}  // namespace vork::host
