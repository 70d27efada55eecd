#pragma once

#include <vector>

#include "host/cards/CardPosition.h"

namespace vork::host {

// A part of the screen in its pixels: the whole screen, or the work area that the desktop's panels
// leave to windows.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// How much of the screen's edges a panel or bar keeps for itself (an X11 window's _NET_WM_STRUT),
// in the screen's pixels from each edge.
struct ScreenStruts {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// How far the card keeps from the work area's edges when nobody said where it goes, in the desktop's
// logical pixels (times the scale in the screen's): clear of the edge's hot corners and of the
// panel's shadow, as desktop widgets usually sit.
inline constexpr int kFirstPlaceMargin = 24;

// What the screen leaves to windows once each of `struts` has kept its edges: the screen itself
// where a window manager gives no work area of its own (i3 keeps none).
ScreenArea workAreaBeside(ScreenArea screen, const std::vector<ScreenStruts>& struts);

// Where a card of `width` by `height` pixels first stands, with nothing remembered: the top-right
// corner of `area`, `margin` pixels inside it, where desktop widgets sit, away from the icons that
// file managers put along the left. Kept on the screen when the card is wider than the area.
CardPosition firstPlace(ScreenArea area, int width, int height, int margin);

}  // namespace vork::host
