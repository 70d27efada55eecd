#include "host/tray/popup/PopupLayout.h"

#include <algorithm>

namespace vork::host {

PopupLayout layOutPopup(const std::vector<PopupItem>& items, int scale, int maxWidth, const PopupLabelWidth& width) {
  using M = PopupMetrics;
  PopupLayout layout{.scale = scale};
  layout.labelX = (M::kPad + M::kMarkWidth) * scale;
  int widest = 0;
  for (const PopupItem& item : items)
    if (item.kind != PopupKind::separator) widest = std::max(widest, width(item.label));
  layout.width = std::clamp(layout.labelX + widest + (M::kTrailing + M::kPad) * scale, M::kMinWidth * scale,
                            std::max(maxWidth, M::kMinWidth * scale));
  int y = M::kPad * scale;
  const int rowWidth = layout.width - 2 * M::kPad * scale;
  for (const PopupItem& item : items) {
    const int height = (item.kind == PopupKind::separator ? M::kSeparatorHeight : M::kRowHeight) * scale;
    layout.rows.push_back({M::kPad * scale, y, rowWidth, height});
    layout.marks.push_back({M::kPad * scale, y, M::kMarkWidth * scale, height});
    y += height;
  }
  layout.height = y + M::kPad * scale;
  return layout;
}

bool choosable(const PopupItem& item) {
  return item.enabled && item.kind != PopupKind::heading && item.kind != PopupKind::separator;
}

std::optional<std::size_t> rowAt(const PopupLayout& layout, int x, int y) {
  for (std::size_t i = 0; i < layout.rows.size(); ++i)
    if (layout.rows[i].contains(x, y)) return i;
  return std::nullopt;
}

std::optional<std::size_t> stepChoice(const std::vector<PopupItem>& items, std::optional<std::size_t> from,
                                      PopupStep step) {
  const std::size_t n = items.size();
  if (n == 0) return std::nullopt;
  // From nothing, the walk starts just outside the end it comes in from.
  std::size_t at = from ? *from : (step == PopupStep::down ? n - 1 : 0);
  for (std::size_t tried = 0; tried < n; ++tried) {
    at = step == PopupStep::down ? (at + 1) % n : (at + n - 1) % n;
    if (choosable(items[at])) return at;
  }
  return std::nullopt;
}

PopupBox placePopup(int x, int y, int width, int height, const PopupBox& area) {
  // One axis at a time, the same rule for both.
  const auto along = [](int at, int length, int start, int extent) {
    int first = at + length > start + extent ? at - length : at;
    // Where neither side has the room, the popup keeps inside from the far edge back, and its
    // start shows whatever is cut.
    first = std::min(first, start + extent - length);
    return std::max(first, start);
  };
  return {along(x, width, area.x, area.width), along(y, height, area.y, area.height), width, height};
}

}  // namespace vork::host
