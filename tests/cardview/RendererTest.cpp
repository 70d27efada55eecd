#include "cardview/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "OutsideLabels.h"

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
  // Pango measures text in 1/1024 of a point; at a scale that is no whole number of pixels (nor
  // a quarter or a half) its extents may land on the next such unit.
  constexpr double kPangoUnit = 1.0 / 1024;
  const struct {
    double scale;
    PixelSize pixels;  // of 100 × 80 points
    double within;     // how far a frame may be from its place at 1, in points
  } cases[] = {
      {2, {200, 160}, 0},               // the PNGs' whole scales: the very same frames
      {3, {300, 240}, 0},               //
      {1.25, {125, 100}, 0},            // a desktop at 125 %
      {1.5, {150, 120}, 0},             // at 150 %
      {1.1, {110, 88}, kPangoUnit},     // 100 × 1.1 is 110.00000000000001 in doubles: still 110 pixels
      {1.333, {134, 107}, kPangoUnit},  // 133.3 × 106.64: rounded up, nothing cut
  };
  for (const auto& c : cases) {
    const Drawing d = r.draw(v, {100, 80}, c.scale);
    EXPECT_EQ((PixelSize{d.bitmap.width, d.bitmap.height}), c.pixels) << c.scale;
    ASSERT_EQ(d.frames.size(), one.frames.size()) << c.scale;
    for (std::size_t i = 0; i < d.frames.size(); ++i) {
      const Rect& at = d.frames[i].frame;
      const Rect& atOne = one.frames[i].frame;
      if (c.within == 0) {
        EXPECT_EQ(at, atOne) << c.scale << " frame " << i;
        continue;
      }
      for (const auto& [value, expected] : {std::pair{at.x, atOne.x}, std::pair{at.y, atOne.y},
                                            std::pair{at.width, atOne.width}, std::pair{at.height, atOne.height}})
        EXPECT_NEAR(value, expected, c.within) << c.scale << " frame " << i;
    }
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

// A text node is one line whatever it holds: a label from the site is measured and drawn as its
// plain form, with no second line, no box for a control and nothing lost to bytes that are no UTF-8.
TEST(Renderer, DrawsAnOutsideLabelAsOneLineWithoutControls) {
  const Renderer r;
  const Font font = Font::system(13, Weight::regular);
  const Color white{1, 1, 1, 1};
  auto rows = std::vector(vork::testing::outsideLabels().begin(), vork::testing::outsideLabels().end());
  rows.push_back({"bytes that are no UTF-8", "冬\xe5\x86月", "冬\xef\xbf\xbd月", ""});
  for (const auto& row : rows) {
    EXPECT_EQ(r.measure(row.label, font), r.measure(row.plain, font)) << row.what;
    const Drawing label = r.draw(text(row.label, font, white), {120, 40}, 2);
    const Drawing plain = r.draw(text(row.plain, font, white), {120, 40}, 2);
    EXPECT_EQ(label.frames.front().frame, plain.frames.front().frame) << row.what;
    EXPECT_EQ(label.bitmap.pixels, plain.bitmap.pixels) << row.what;
    EXPECT_EQ(label.unknownGlyphs, 0) << row.what;
  }
}

TEST(Renderer, FillsWithTheExactColourOutsideTransparentElsewhere) {
  const Renderer r;
  const std::uint32_t fill = opaque(0x16, 0x18, 0x2A);
  // A 10 × 10 block centred in 10 × 30 points: from 10 to 20 points down.
  const View v = hstack(VerticalAlignment::center, 0, {}).padding(5).background({0.086, 0.094, 0.165, 1.0});
  const struct {
    double scale;
    int top;     // the block's first pixel row
    int bottom;  // its last
    int right;   // its last pixel column
  } cases[] = {
      {2, 20, 39, 19},    // whole pixels
      {1.5, 15, 29, 14},  // 15 to 30 pixels down: still whole at 150 %
  };
  for (const auto& c : cases) {
    const Drawing d = r.draw(v, {10, 30}, c.scale);
    EXPECT_EQ(d.bitmap.at(0, c.top - 1), 0u) << c.scale;  // above the block: untouched
    EXPECT_EQ(d.bitmap.at(0, c.top), fill) << c.scale;
    EXPECT_EQ(d.bitmap.at(c.right, c.bottom), fill) << c.scale;
    EXPECT_EQ(d.bitmap.at(c.right, c.bottom + 1), 0u) << c.scale;
    EXPECT_EQ(d.bitmap.width, c.right + 1) << c.scale;
  }
}

TEST(Renderer, DrawsOnASurfaceOfTheCallersSize) {
  // A display server that rounds 10 × 1.25 = 12.5 pixels to 12 (the renderer alone would take 13).
  const Renderer r;
  const View v = hstack(VerticalAlignment::center, 0, {}).padding(5).background({1, 1, 1, 1});  // 10 × 10
  const Drawing d = r.draw(v, {10, 10}, 1.25, {12, 12});
  ASSERT_EQ((PixelSize{d.bitmap.width, d.bitmap.height}), (PixelSize{12, 12}));
  EXPECT_EQ(d.bitmap.at(11, 11), opaque(0xFF, 0xFF, 0xFF));  // drawn at 1.25, cut at the edge
}

// The columns and rows in which `b` has ink (any alpha), as a size.
PixelSize inkSize(const Bitmap& b) {
  int left = b.width, top = b.height, right = -1, bottom = -1;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.at(x, y) >> 24) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? PixelSize{} : PixelSize{right - left + 1, bottom - top + 1};
}

TEST(Renderer, DrawsTextAtAFractionalScaleItself) {
  const View v = text("乙班", Font::system(24, Weight::bold), {1, 1, 1, 1});
  const Renderer fresh;
  const Drawing first = fresh.draw(v, {60, 40}, 1.25);
  // Its outlines at 1.25 pixels per point: the ink 1.25 times as wide and tall as at 1.
  const PixelSize one = inkSize(fresh.draw(v, {60, 40}, 1).bitmap);
  const PixelSize fractional = inkSize(first.bitmap);
  EXPECT_NEAR(fractional.width, one.width * 1.25, 2) << one.width;
  EXPECT_NEAR(fractional.height, one.height * 1.25, 2) << one.height;
  // The same pixels from a renderer that drew at other scales first, fractional ones among them:
  // each scale keeps its own shaping.
  const Renderer used;
  for (const double scale : {1.0, 2.0, 1.5, 1.2}) used.draw(v, {60, 40}, scale);
  EXPECT_EQ(used.draw(v, {60, 40}, 1.25).bitmap.pixels, first.bitmap.pixels);
}

}  // namespace
