// Where the popup's rows go, which of them a key lands on, and where the popup goes on the screen.
#include "host/tray/popup/PopupLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vork::host;
using M = PopupMetrics;

// Ten pixels a byte: exact widths, whatever the fonts.
int tenABye(const std::string& label) { return static_cast<int>(label.size()) * 10; }

TEST(PopupLayout, RowsStandOneUnderTheOtherAsWideAsTheWidestLabel) {
  const std::vector<PopupItem> items = {{.id = "h", .label = "heading", .kind = PopupKind::heading},
                                        {.id = "a", .label = std::string(30, 'x')},
                                        {.id = "s", .kind = PopupKind::separator},
                                        {.id = "b", .label = "b"}};
  for (const int scale : {1, 2}) {
    const PopupLayout layout = layOutPopup(items, scale, 2000, tenABye);
    const int pad = M::kPad * scale;
    const int row = M::kRowHeight * scale;
    const int separator = M::kSeparatorHeight * scale;
    EXPECT_EQ(layout.labelX, pad + M::kMarkWidth * scale) << scale;
    EXPECT_EQ(layout.width, layout.labelX + 300 + (M::kTrailing + M::kPad) * scale) << scale;
    ASSERT_EQ(layout.rows.size(), 4u);
    const int inner = layout.width - 2 * pad;
    EXPECT_EQ(layout.rows[0], (PopupBox{pad, pad, inner, row})) << scale;
    EXPECT_EQ(layout.rows[1], (PopupBox{pad, pad + row, inner, row})) << scale;
    EXPECT_EQ(layout.rows[2], (PopupBox{pad, pad + 2 * row, inner, separator})) << scale;
    EXPECT_EQ(layout.rows[3], (PopupBox{pad, pad + 2 * row + separator, inner, row})) << scale;
    EXPECT_EQ(layout.marks[1], (PopupBox{pad, pad + row, M::kMarkWidth * scale, row})) << scale;
    EXPECT_EQ(layout.height, pad + 3 * row + separator + pad) << scale;
    // Between rows and at the padding, no row.
    EXPECT_EQ(rowAt(layout, pad + 1, pad + row), std::optional<std::size_t>(1));
    EXPECT_EQ(rowAt(layout, pad + 1, pad - 1), std::nullopt);
    EXPECT_EQ(rowAt(layout, layout.width - 1, pad + 1), std::nullopt);
  }
}

TEST(PopupLayout, ItsWidthKeepsBetweenTheLeastAndTheScreens) {
  const std::vector<PopupItem> shortOne = {{.id = "a", .label = "a"}};
  EXPECT_EQ(layOutPopup(shortOne, 1, 2000, tenABye).width, M::kMinWidth);
  EXPECT_EQ(layOutPopup(shortOne, 2, 2000, tenABye).width, 2 * M::kMinWidth);
  const std::vector<PopupItem> longOne = {{.id = "a", .label = std::string(500, 'x')}};
  EXPECT_EQ(layOutPopup(longOne, 1, 800, tenABye).width, 800);
}

TEST(PopupLayout, KeysStepOverWhatCannotBeChosenAndGoRound) {
  const std::vector<PopupItem> items = {{.id = "h", .kind = PopupKind::heading},
                                        {.id = "a"},
                                        {.id = "s", .kind = PopupKind::separator},
                                        {.id = "off", .enabled = false},
                                        {.id = "b", .kind = PopupKind::radio}};
  using Step = std::optional<std::size_t>;
  const struct {
    Step from;
    PopupStep step;
    Step to;
  } cases[] = {
      {std::nullopt, PopupStep::down, 1},  // the first that can be chosen, past the heading
      {std::nullopt, PopupStep::up, 4},    // the last
      {1, PopupStep::down, 4},             // past the separator and the disabled one
      {4, PopupStep::down, 1},             // round from the end
      {1, PopupStep::up, 4},               // and from the start
  };
  for (const auto& c : cases)
    EXPECT_EQ(stepChoice(items, c.from, c.step), c.to)
        << "from " << c.from.value_or(99) << (c.step == PopupStep::down ? " down" : " up");
  EXPECT_EQ(stepChoice({{.id = "h", .kind = PopupKind::heading}}, std::nullopt, PopupStep::down), std::nullopt);
}

TEST(PopupLayout, ThePopupOpensBesideThePointAndKeepsOnTheScreen) {
  const PopupBox screen{0, 0, 1000, 600};
  const struct {
    int x, y;
    PopupBox area;
    int left, top;
  } cases[] = {
      {100, 100, screen, 100, 100},                  // right of and below the point
      {950, 100, screen, 750, 100},                  // left of it at the right edge
      {100, 580, screen, 100, 430},                  // above it at the bottom (a panel along the bottom)
      {1000, 600, screen, 800, 450},                 // both, in the corner
      {150, 5, screen, 150, 5},                      // a panel along the top: below it
      {100, 100, {0, 0, 150, 100}, 0, 0},            // no room either way: from the area's start
      {1900, 300, {1000, 0, 1000, 600}, 1700, 300},  // a second screen's area
  };
  for (const auto& c : cases)
    EXPECT_EQ(placePopup(c.x, c.y, 200, 150, c.area), (PopupBox{c.left, c.top, 200, 150}))
        << "at " << c.x << "," << c.y;
}

}  // namespace
