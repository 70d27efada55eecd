// What the tray hands the popup's child on stdin: the items as they were, and a clear refusal of a
// document that is anything else.
#include "host/tray/popup/PopupDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vork::host;

// A request is written by popupDocument, read back by parsePopupDocument and compared field by
// field, so the two must agree on every member checked here.
TEST(PopupDocument, ItemsComeThroughAsTheyWere) {
  // The values are picked to get lost if either side slips: a negative x, the largest signed
  // 16-bit y, quotes that need escaping, an id outside ASCII, and checked and enabled each set at
  // least once to the opposite of its default.
  const PopupRequest request{
      .x = -20,
      .y = 32767,
      .items = {{.id = "crew-heading", .label = "我的班组", .kind = PopupKind::heading},
                {.id = "jia", .label = "甲班", .kind = PopupKind::radio, .checked = true},
                {.id = "card", .label = "桌面卡片", .kind = PopupKind::check, .checked = false, .enabled = false},
                {.id = "sep", .label = "", .kind = PopupKind::separator},
                {.id = "打开", .label = "打开 VORK \"_1\"", .kind = PopupKind::action}}};
  const std::string document = popupDocument(request);
  // The first newline has to be the last byte, so a raw one inside a label fails here as surely as
  // a missing one at the end.
  ASSERT_EQ(document.find('\n'), document.size() - 1) << document;  // one line
  // The parser is given the line without its ending newline.
  const auto parsed = parsePopupDocument(document.substr(0, document.size() - 1));
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->x, request.x);
  EXPECT_EQ(parsed->y, request.y);
  // The loop indexes both lists with one counter, so unequal lengths have to stop the test first.
  ASSERT_EQ(parsed->items.size(), request.items.size());
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const PopupItem& want = request.items[i];
    const PopupItem& got = parsed->items[i];
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.kind, want.kind) << want.id;
    EXPECT_EQ(got.checked, want.checked) << want.id;
    EXPECT_EQ(got.enabled, want.enabled) << want.id;
  }
}

TEST(PopupDocument, ALabelFromOutsideBecomesOneLineOfText) {
  // The raw string leaves the escapes for the JSON parser to decode. The newline then becomes a
  // space, while the bell (U+0007) and the right-to-left override (U+202E) vanish.
  const auto parsed =
      parsePopupDocument(R"({"x":0,"y":0,"items":[{"id":"a","label":"甲\n班\u0007\u202e!"},{"id":"b"}]})");
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->items[0].label, "甲 班!");
  // What is left out takes its default.
  EXPECT_EQ(parsed->items[1].label, "");
  EXPECT_EQ(parsed->items[1].kind, PopupKind::action);
  EXPECT_FALSE(parsed->items[1].checked);
  EXPECT_TRUE(parsed->items[1].enabled);
}

TEST(PopupDocument, AnyOtherDocumentIsRefusedWithItsReason) {
  std::string many = R"({"x":0,"y":0,"items":[)";
  // The bound is inclusive: ids 0 to 64 make 65 items, one over the limit. Each id differs, so the
  // refusal can't be for a duplicate.
  for (int i = 0; i <= static_cast<int>(kMaxPopupItems); ++i)
    many += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + "\"}";
  many += "]}";
  // Some documents have two faults, and the reason shows which is reported: the unknown 'z' before
  // the empty list, the excess length before the spaces not being JSON. The limits 64, 256 and
  // 65536 are spelled out in the reasons, so changing a constant means changing its text too.
  const struct {
    std::string document;
    std::string why;
  } cases[] = {
      {"", "they are not JSON"},
      {"[1]", "they are not a JSON object"},
      {R"({"x":0,"y":0,"items":[],"z":1})", "they have an unknown member 'z'"},
      {R"({"x":0.5,"y":0,"items":[{"id":"a"}]})", "its x is not a whole number"},
      {R"({"x":0,"y":1099511627776,"items":[{"id":"a"}]})", "its y is off any screen"},  // 2^40: no wrap to 0
      {R"({"x":-40000,"y":0,"items":[{"id":"a"}]})", "its x is off any screen"},
      {R"({"x":0,"y":0})", "there is no list of items"},
      {R"({"x":0,"y":0,"items":[]})", "there are none"},
      {many, "there are 65 items, more than the 64 a popup takes"},
      {R"({"x":0,"y":0,"items":["a"]})", "item 1 is not a JSON object"},
      {R"({"x":0,"y":0,"items":[{"label":"甲班"}]})", "item 1 has no id"},
      {R"({"x":0,"y":0,"items":[{"id":7}]})", "item 1's id is not a string"},
      {R"({"x":0,"y":0,"items":[{"id":""}]})", "item 1's id is empty"},
      {R"({"x":0,"y":0,"items":[{"id":"a"},{"id":"a"}]})", "item 2's id is also another's: a"},
      // It comes back as one line of stdout.
      {R"({"x":0,"y":0,"items":[{"id":"a\nb"}]})", "item 1's id holds a control character or is not UTF-8: a\\nb"},
      {R"({"x":0,"y":0,"items":[{"id":")" + std::string(kMaxPopupId + 1, 'x') + "\"}]}",
       "item 1's id is longer than 256 bytes"},
      {R"({"x":0,"y":0,"items":[{"id":"a","kind":"toggle"}]})", "item 1's kind is none of"},
      {R"({"x":0,"y":0,"items":[{"id":"a","checked":"yes"}]})", "item 1's checked is not true or false"},
      {R"({"x":0,"y":0,"items":[{"id":"a","icon":"x"}]})", "item 1 has an unknown member 'icon'"},
      {std::string(kMaxPopupDocument + 1, ' '), "they are longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    const auto parsed = parsePopupDocument(c.document);
    // An accepted document has no error to read below, so the test stops here.
    ASSERT_FALSE(parsed) << c.why;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: a
    // reason may go on, as the one for an unknown kind does after "none of".
    EXPECT_EQ(parsed.error().message().rfind("cannot read the popup's items: " + c.why, 0), 0u)
        << parsed.error().message();
  }
}

}  // namespace
