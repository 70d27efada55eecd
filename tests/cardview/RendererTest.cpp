#include "cardview/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vork::cardview;
using vork::Color;
using vork::Rect;
using vork::Size;

TEST(Renderer, MeasuresInPointsWithTheSystemFace) {
  // Noto Sans CJK SC at 72 dpi: CJK characters are one em wide, digits half an em.
  const Renderer r;
  const struct {
    const char* text;
    Font font;
    double width;
    double height;
  } cases[] = {
      {"周一", Font::system(15, Weight::bold), 30.0, 21.72},     // bold Han
      {"3-07", Font::system(13, Weight::regular), 26.0, 18.82},  // regular ASCII
      {"乙班", Font::system(24, Weight::bold), 48.0, 34.75},     // the crew's size
  };
  for (const auto& c : cases) {
    const Size s = r.measure(c.text, c.font);
    EXPECT_NEAR(s.width, c.width, 0.01) << c.text;
    EXPECT_NEAR(s.height, c.height, 0.01) << c.text;
  }
}

TEST(Renderer, LayoutIsTheSameAtEveryScale) {
  const Renderer r;
  const View v = vstack(HorizontalAlignment::leading, 4,
                        {text("周三 3-09", Font::system(13, Weight::regular), {1, 1, 1, 1}),
                         text("丙班", Font::system(24, Weight::bold), {1, 1, 1, 1})});
  const Drawing one = r.draw(v, {100, 80}, 1);
  for (const int scale : {2, 3}) {
    const Drawing d = r.draw(v, {100, 80}, scale);
    EXPECT_EQ(d.bitmap.width, 100 * scale);
    EXPECT_EQ(d.bitmap.height, 80 * scale);
    ASSERT_EQ(d.frames.size(), one.frames.size());
    for (std::size_t i = 0; i < d.frames.size(); ++i) EXPECT_EQ(d.frames[i].frame, one.frames[i].frame) << i;
  }
}

TEST(Renderer, CountsCharactersNoFontHas) {
  const Renderer r;
  const struct {
    const char* text;
    int unknown;
  } cases[] = {
      {"冬月初八 闰二月 廿九", 0},  // lunar labels
      {"周日 12-31 甲班 乙班 丙班", 0},
      {"\U000F0001\U000F0002", 2},  // private-use plane: no font draws it
  };
  for (const auto& c : cases) {
    const Drawing d = r.draw(text(c.text, Font::system(13, Weight::regular), {1, 1, 1, 1}), {200, 40}, 1);
    EXPECT_EQ(d.unknownGlyphs, c.unknown) << c.text;
  }
}

TEST(Renderer, FillsWithTheExactColourOutsideTransparentElsewhere) {
  const Renderer r;
  const View v = hstack(VerticalAlignment::center, 0, {}).padding(5).background({0.086, 0.094, 0.165, 1.0});
  const Drawing d = r.draw(v, {10, 30}, 2);  // a 10 × 10 block centred in 10 × 30: rows 20 to 39
  EXPECT_EQ(d.bitmap.at(0, 19), 0u);         // above the block: untouched
  EXPECT_EQ(d.bitmap.at(0, 20), opaque(0x16, 0x18, 0x2A));
  EXPECT_EQ(d.bitmap.at(19, 39), opaque(0x16, 0x18, 0x2A));
  EXPECT_EQ(d.bitmap.at(19, 40), 0u);
}

}  // namespace
