#include "cardview/Layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vork::cardview;
using vork::Color;
using vork::Rect;
using vork::Size;

// Exact made-up metrics: a byte is a quarter of the font size wide, a line 1.5 sizes tall.
Size fakeMeasure(const std::string& text, const Font& font) {
  return {static_cast<double>(text.size()) * font.size / 4, font.size * 1.5};
}

const Color kInk{1, 1, 1, 1};

// The frame of the text node holding `s`.
Rect frameOf(const std::vector<Placed>& placed, const std::string& s) {
  for (const Placed& p : placed)
    if (p.view->kind == View::Kind::text && p.view->text == s) return p.frame;
  ADD_FAILURE() << "no text " << s;
  return {};
}

TEST(Layout, VerticalStackPlacesChildrenDownwardsSpacingApart) {
  const struct {
    HorizontalAlignment alignment;
    double expectedNarrowX;  // where the 8-wide child sits beside the 16-wide one
  } cases[] = {
      {HorizontalAlignment::leading, 0},   // against the left edge
      {HorizontalAlignment::center, 4},    // centred on the widest child
      {HorizontalAlignment::trailing, 8},  // against the right edge
  };
  for (const auto& c : cases) {
    const View v = vstack(c.alignment, 5,
                          {text("wide1234", Font::system(8, Weight::regular), kInk),
                           text("nar4", Font::system(8, Weight::regular), kInk)});
    const auto placed = layout(v, {16, 29}, fakeMeasure);  // exactly the stack's size
    EXPECT_EQ(placed[0].frame, (Rect{0, 0, 16, 29}));
    EXPECT_EQ(frameOf(placed, "wide1234"), (Rect{0, 0, 16, 12}));
    EXPECT_EQ(frameOf(placed, "nar4"), (Rect{c.expectedNarrowX, 17, 8, 12}));
  }
}

TEST(Layout, HorizontalStackCentresChildrenOnEachOther) {
  const View v =
      hstack(VerticalAlignment::center, 8,
             {text("ab", Font::system(20, Weight::bold), kInk), text("cd", Font::system(10, Weight::regular), kInk)});
  const auto placed = layout(v, {23, 30}, fakeMeasure);  // exactly the stack's size
  EXPECT_EQ(frameOf(placed, "ab"), (Rect{0, 0, 10, 30}));
  EXPECT_EQ(frameOf(placed, "cd"), (Rect{18, 7.5, 5, 15}));  // centre at 15, like its neighbour's
}

TEST(Layout, StacksOfEitherAxisSpaceAChildThatFillsTheOtherAxis) {
  // A 4 × 12 label, then 4 apart a frame 12 long along the stack that fills the stack across.
  const View label = text("ab", Font::system(8, Weight::regular), kInk);
  const View filler = text("x", Font::system(8, Weight::regular), kInk);
  const struct {
    View stack;
    Size container;  // exactly the stack's size
    Rect label;
    Rect filler;
  } cases[] = {
      {vstack(HorizontalAlignment::trailing, 4, {label, filler.frame(infinity, 12, Alignment::center())}),
       {20, 28},
       {16, 0, 4, 12},
       {0, 16, 20, 12}},
      {hstack(VerticalAlignment::bottom, 4, {label, filler.frame(12, infinity, Alignment::center())}),
       {20, 20},
       {0, 8, 4, 12},
       {8, 0, 12, 20}},
  };
  for (const auto& c : cases) {
    const auto placed = layout(c.stack, c.container, fakeMeasure);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].frame, (Rect{0, 0, c.container.width, c.container.height}));
    EXPECT_EQ(placed[1].frame, c.label);
    EXPECT_EQ(placed[2].view->kind, View::Kind::frame);
    EXPECT_EQ(placed[2].frame, c.filler);
  }
}

TEST(Layout, InsetFrameAndBackgroundNest) {
  // 8 × 12 of text, 10 of inset, in a flexible frame that fills 100 × 60, placed leading.
  const View v = text("abcd", Font::system(8, Weight::regular), kInk)
                     .padding(10)
                     .frame(infinity, infinity, Alignment::leading())
                     .background(kInk);
  const auto placed = layout(v, {100, 60}, fakeMeasure);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].view->kind, View::Kind::background);
  EXPECT_EQ(placed[0].frame, (Rect{0, 0, 100, 60}));  // the fill covers everything
  EXPECT_EQ(placed[1].frame, (Rect{0, 0, 100, 60}));  // the frame grew to its container
  EXPECT_EQ(placed[2].frame, (Rect{0, 14, 28, 32}));  // against the left, centred vertically
  EXPECT_EQ(placed[3].frame, (Rect{10, 24, 8, 12}));
}

TEST(Layout, RootSmallerThanItsContainerIsCentred) {
  const auto placed = layout(text("abcd", Font::system(8, Weight::regular), kInk), {20, 20}, fakeMeasure);
  EXPECT_EQ(placed[0].frame, (Rect{6, 4, 8, 12}));
}

TEST(Layout, EmptyStacksAndChildlessWrappersTakeNoRoom) {
  View bare;
  bare.kind = View::Kind::inset;
  bare.length = 3;
  const auto placed =
      layout(vstack(HorizontalAlignment::leading, 4, {bare, vstack(HorizontalAlignment::leading, 4, {})}), {20, 10},
             fakeMeasure);
  EXPECT_EQ(placed[0].frame.height, 6 + 4 + 0);  // the inset's own margins, one gap, nothing
}

}  // namespace
