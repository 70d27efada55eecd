// The card's first place, with nothing remembered: the work area's top-right corner, inside its
// margin, whatever the panels keep.
#include "host/cards/FirstPlace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vork::host::CardPosition;
using vork::host::firstPlace;
using vork::host::ScreenArea;
using vork::host::ScreenStruts;
using vork::host::workAreaBeside;

// Both tables below are worked out from this size, so another one means recomputing their expected
// places and areas.
constexpr ScreenArea kScreen{.x = 0, .y = 0, .width = 1280, .height = 800};

// Across, the place is the area's x + its width − card − margin: 1280 + 1920 − 170 − 24 = 3006 on
// the second monitor. On an axis where the card does not fit, it goes to the area's edge with no
// margin: 300 − 364 − 24 is negative, so x is 0, not 24.
TEST(FirstPlace, IsTheWorkAreasTopRightCornerInsideItsMargin) {
  const struct {
    const char* name;
    ScreenArea area;
    int width;
    int height;
    // In the area's own pixels: firstPlace is given no scale, so the scale 2 row passes 48 itself.
    int margin;
    CardPosition place;
  } cases[] = {
      {"the whole screen", kScreen, 170, 170, 24, {1086, 24}},
      {"below a panel along the top (Xfce's, 40 px)", {0, 40, 1280, 760}, 170, 170, 24, {1086, 64}},
      {"beside a panel along the right", {0, 0, 1232, 800}, 364, 170, 24, {844, 24}},
      {"at scale 2: twice the card, twice the margin", kScreen, 340, 340, 48, {892, 48}},
      {"a second monitor's work area, right of the first", {1280, 0, 1920, 1080}, 170, 170, 24, {3006, 24}},
      {"a card wider than the area starts at its left edge", {0, 0, 300, 800}, 364, 170, 24, {0, 24}},
      {"a card taller than the area starts at its top", {0, 40, 1280, 100}, 170, 170, 24, {1086, 40}},
  };
  for (const auto& c : cases) EXPECT_EQ(firstPlace(c.area, c.width, c.height, c.margin), c.place) << c.name;
}

// Struts on opposite edges add up: 1280 − 48 − 10 = 1222 wide. Here 500 + 300 use up all 800 rows,
// so the whole screen is expected back.
TEST(FirstPlace, TheWorkAreaIsWhatTheStrutsLeave) {
  const struct {
    const char* name;
    std::vector<ScreenStruts> struts;
    ScreenArea area;
  } cases[] = {
      {"no panel", {}, kScreen},
      {"i3's bar along the top", {{.top = 23}}, {0, 23, 1280, 777}},
      {"two panels on one edge: the deeper counts", {{.top = 23}, {.top = 40}}, {0, 40, 1280, 760}},
      {"panels on every edge", {{.left = 48}, {.right = 10}, {.top = 30}, {.bottom = 36}}, {48, 30, 1222, 734}},
      {"struts that would leave nothing are a broken panel's", {{.top = 500}, {.bottom = 300}}, kScreen},
  };
  for (const auto& c : cases) EXPECT_EQ(workAreaBeside(kScreen, c.struts), c.area) << c.name;
}

}  // namespace
