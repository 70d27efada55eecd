/*
 * Lays out and draws the shift card and checks its positions, fonts, colours and pixels. The
 * geometry and font tests go through layOut, which builds the view, places it with the made-up
 * metrics of fakeMeasure and finds each label again by its text. The pixel test uses the real
 * Renderer instead, and takes the text boxes from the frames of that same drawing, so it does not
 * depend on the made-up sizes.
 */
#include "widget/ShiftWidgetView.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "cardview/Layout.h"
#include "cardview/Renderer.h"
#include "time/MomentText.h"
#include "timeline/Family.h"

namespace {

using namespace vork::cardview;
using vork::Color;
using vork::Rect;
using vork::Size;
using vork::timeline::Family;

ShiftEntry entryWithLunar(std::string lunar) {
  return {*vork::cal::parseMoment("2022-03-07T09:00:00+08:00"), "周一", "3-07", std::move(lunar), "乙班"};
}

// Exact made-up metrics: a byte is a quarter of the font size wide, a line 1.5 sizes tall.
Size fakeMeasure(const std::string& text, const Font& font) {
  // "周一" is 6 bytes in UTF-8, so at size 15 it is 22.5 wide and 22.5 tall; "3-07" at size 13 is 13
  // by 19.5. Such values are exact in a double, which lets the tests compare frames with
  // EXPECT_EQ.
  return {static_cast<double>(text.size()) * font.size / 4, font.size * 1.5};
}

Size pointsOf(Family f) {
  const auto s = vork::timeline::displaySize(f);
  return {s.width, s.height};
}

struct Card {
  View view;
  std::vector<Placed> placed;

  // Gives the first text with exactly this string, or nullopt. Callers dereference the result
  // directly, so they ask only for labels the card must show, and the labels of one entry have to
  // differ.
  std::optional<Placed> text(const std::string& s) const {
    for (const Placed& p : placed)
      if (p.view->kind == View::Kind::text && p.view->text == s) return p;
    return std::nullopt;
  }
};

Card layOut(const ShiftEntry& e, Family f) {
  Card c{ShiftWidgetView(e).body(), {}};
  c.placed = layout(c.view, pointsOf(f), fakeMeasure);
  return c;
}

TEST(ShiftWidgetView, LabelsStartFourteenPointsFromTheLeadingEdgeWithTheirGaps) {
  for (const Family f : vork::timeline::allFamilies) {
    const Card c = layOut(entryWithLunar("二月初五"), f);
    const Rect week = c.text("周一")->frame;
    const Rect solar = c.text("3-07")->frame;
    const Rect lunar = c.text("二月初五")->frame;
    const Rect shift = c.text("乙班")->frame;
    // The solar label is left out because it follows the weekday on the same row: 14 + 22.5 + 8
    // puts it at 44.5.
    for (const Rect& r : {week, lunar, shift}) EXPECT_EQ(r.x, 14) << vork::timeline::familyName(f);
    EXPECT_EQ(solar.x, week.maxX() + 8);                              // the row's gap
    EXPECT_EQ(solar.y + solar.height / 2, week.y + week.height / 2);  // centres, not baselines
    EXPECT_EQ(lunar.y, week.maxY() + 4);                              // the lines' gap
    EXPECT_EQ(shift.y, lunar.maxY() + 4);
    // The space above the first row equals the space below the last line. The stack here is 22.5 +
    // 4 + 19.5 + 4 + 36 = 86 points tall.
    EXPECT_EQ(week.y, pointsOf(f).height - shift.maxY());                                    // centred vertically
    EXPECT_EQ(c.placed.front().frame, (Rect{0, 0, pointsOf(f).width, pointsOf(f).height}));  // the fill
  }
}

TEST(ShiftWidgetView, LunarLineExactlyWhenTheLabelIsNotEmpty) {
  const struct {
    const char* lunar;
    bool line;
  } cases[] = {
      {"", false},         // no label: row, then the crew, one gap apart
      {" ", true},         // a blank label still has its line
      {"冬月初八", true},  // an ordinary label
  };
  for (const auto& k : cases) {
    const Card c = layOut(entryWithLunar(k.lunar), Family::systemSmall);
    const Rect week = c.text("周一")->frame;
    const Rect shift = c.text("乙班")->frame;
    int texts = 0;
    // Counting catches an empty text view left in the card, which a check of the visible labels
    // alone would miss.
    for (const Placed& p : c.placed) texts += p.view->kind == View::Kind::text;
    EXPECT_EQ(texts, k.line ? 4 : 3) << "'" << k.lunar << "'";
    if (k.line) {
      const Rect lunar = c.text(k.lunar)->frame;
      EXPECT_EQ(lunar.y, week.maxY() + 4);
      EXPECT_EQ(shift.y, lunar.maxY() + 4);
    } else {
      // One gap, not two: a leftover empty line would push the crew further down.
      EXPECT_EQ(shift.y, week.maxY() + 4);
    }
  }
}

TEST(ShiftWidgetView, FontsAndColours) {
  const ShiftWidgetView v(entryWithLunar("二月初五"));
  const Color gold{1.0, 0.835, 0.29, 1.0};
  const Color sub{0.6, 0.63, 0.72, 1.0};
  EXPECT_EQ(v.bg, (Color{0.086, 0.094, 0.165, 1.0}));
  const Card c = layOut(v.entry, Family::systemSmall);
  const struct {
    const char* text;
    Font font;
    Color color;
  } cases[] = {
      {"周一", Font::system(15, Weight::bold), gold},
      {"3-07", Font::system(13, Weight::regular), sub},
      {"二月初五", Font::system(13, Weight::regular), sub},
      {"乙班", Font::system(24, Weight::bold), gold},
  };
  for (const auto& k : cases) {
    const View& t = *c.text(k.text)->view;
    EXPECT_EQ(t.font, k.font) << k.text;
    EXPECT_EQ(t.color, k.color) << k.text;
  }
}

// The real drawing: background everywhere outside the text boxes, the exact colours inside, and
// every character found in a font.
TEST(ShiftWidgetView, DrawnPixels) {
  const Renderer renderer;
  // These are the view's colour fractions times 255, rounded: 0.086 gives 22 (0x16), 0.835 gives
  // 213 (0xD5), 0.72 gives 184 (0xB8). A colour changed in the view has to be changed here and in
  // FontsAndColours.
  const std::uint32_t bg = opaque(0x16, 0x18, 0x2A);
  const std::uint32_t gold = opaque(0xFF, 0xD5, 0x4A);
  const std::uint32_t sub = opaque(0x99, 0xA1, 0xB8);
  for (const Family f : vork::timeline::allFamilies)
    for (const int scale : {1, 2, 3}) {
      const View card = ShiftWidgetView(entryWithLunar("冬月初八")).body();
      const Drawing d = renderer.draw(card, pointsOf(f), scale);
      const std::string where = std::string(vork::timeline::familyName(f)) + " @" + std::to_string(scale);
      ASSERT_EQ(d.bitmap.width, static_cast<int>(pointsOf(f).width) * scale) << where;
      ASSERT_EQ(d.bitmap.height, static_cast<int>(pointsOf(f).height) * scale) << where;
      EXPECT_EQ(d.unknownGlyphs, 0) << where;

      std::vector<Rect> boxes;
      for (const Placed& p : d.frames)
        if (p.view->kind == View::Kind::text) boxes.push_back(p.frame);
      // Stops here on a wrong count, since the glyphs of a text without a box would be reported as
      // stray pixels below.
      ASSERT_EQ(boxes.size(), 4u);
      std::set<std::uint32_t> colours;
      int outsideWrong = 0;
      for (int y = 0; y < d.bitmap.height; ++y)
        for (int x = 0; x < d.bitmap.width; ++x) {
          // Tests the pixel's centre, converted to points. At scale 2, pixel 27 is at 13.75,
          // outside a box that starts at 14, and pixel 28 is at 14.25, inside it.
          const double px = (x + 0.5) / scale;
          const double py = (y + 0.5) / scale;
          bool inText = false;
          for (const Rect& b : boxes) inText |= px >= b.x && px < b.maxX() && py >= b.y && py < b.maxY();
          const std::uint32_t p = d.bitmap.at(x, y);
          colours.insert(p);
          // Counted rather than expected pixel by pixel, so a misplaced drawing gives one failure
          // per card instead of thousands.
          if (!inText && p != bg) ++outsideWrong;
        }
      EXPECT_EQ(outsideWrong, 0) << where;
      // Once everything outside the boxes is known to be background, gold and sub can only have
      // come from the text. Finding each once is enough, as smoothed glyph edges may hold blended
      // colours.
      EXPECT_TRUE(colours.contains(gold)) << where;
      EXPECT_TRUE(colours.contains(sub)) << where;
      EXPECT_TRUE(colours.contains(bg)) << where;
    }
}

}  // namespace
