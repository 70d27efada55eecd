#include "host/cards/FirstPlace.h"

#include <algorithm>

namespace vork::host {

ScreenArea workAreaBeside(ScreenArea screen, const std::vector<ScreenStruts>& struts) {
  ScreenStruts kept;
  for (const ScreenStruts& s : struts) {
    kept.left = std::max(kept.left, s.left);
    kept.right = std::max(kept.right, s.right);
    kept.top = std::max(kept.top, s.top);
    kept.bottom = std::max(kept.bottom, s.bottom);
  }
  // Struts that would leave nothing (a broken panel's) leave the screen whole.
  if (kept.left + kept.right >= screen.width || kept.top + kept.bottom >= screen.height) return screen;
  return {.x = screen.x + kept.left,
          .y = screen.y + kept.top,
          .width = screen.width - kept.left - kept.right,
          .height = screen.height - kept.top - kept.bottom};
}

CardPosition firstPlace(ScreenArea area, int width, int height, int margin) {
  const int right = area.x + area.width - margin - width;
  const int bottom = area.y + area.height - height;
  // CardPosition is never negative: a card wider than the screen starts at its left edge.
  return {.x = std::max({right, area.x, 0}), .y = std::max(0, std::min(area.y + margin, std::max(area.y, bottom)))};
}

}  // namespace vork::host
