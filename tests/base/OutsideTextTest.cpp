#include "base/OutsideText.h"

#include <gtest/gtest.h>

#include "OutsideLabels.h"

namespace {

using vork::sanitized;
using vork::TextUse;

// Every label of the shared table, as the one-line uses show it; a dbusmenu label only doubles '_'.
TEST(OutsideText, EachUseShowsTheLabelsOnOneLineWithoutControls) {
  for (const auto& row : vork::testing::outsideLabels()) {
    EXPECT_EQ(sanitized(row.label, TextUse::plainLine), row.plain) << row.what;
    EXPECT_EQ(sanitized(row.label, TextUse::markupLine), row.markup) << row.what;
    EXPECT_EQ(sanitized(row.label, TextUse::menuLabel), row.plain) << row.what;
  }
}

TEST(OutsideText, MoreThanTheLabelsOfTheTable) {
  const struct {
    std::string text;
    TextUse use;
    std::string shown;
  } cases[] = {
      {std::string("a\0b", 3), TextUse::plainLine, "ab"},                             // NUL
      {"p\xe2\x80\xa8q\xe2\x80\xa9r\vs\ft", TextUse::plainLine, "p q r s t"},         // U+2028, U+2029, VT, FF
      {"\r\r\n\n", TextUse::plainLine, "   "},                                        // CR, CR LF, LF
      {"\xe2\x80\xae班乙\xe2\x81\xa6x\xe2\x81\xa9", TextUse::plainLine, "班乙x"},     // RLO, LRI, PDI
      {"\xe2\x80\x8fx", TextUse::plainLine, "\xe2\x80\x8fx"},                         // RLM has no scope: kept
      {"冬\xe5\x86x", TextUse::plainLine, "冬\xef\xbf\xbdx"},                         // 月 cut short: one U+FFFD
      {"\xff\xc0\xaf", TextUse::plainLine, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},   // no lead; overlong '/'
      {"\xed\xa0\x80", TextUse::markupLine, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"\xf4\x90\x80\x80", TextUse::plainLine, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
      {"\xf0\x9f\x8c\x99", TextUse::plainLine, "\xf0\x9f\x8c\x99"},  // U+1F319, four bytes
      {R"(a&b<c>d"e'f)", TextUse::markupLine, "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"a_b__c", TextUse::menuLabel, "a__b____c"},  // no access key, every '_' shown
      {"a_b", TextUse::markupLine, "a_b"},
      {"<&_>", TextUse::menuLabel, "<&__>"},  // a dbusmenu label is no markup
      // A report says what it was given, one line of valid UTF-8.
      {"a\nb\x1b[2J\t\x7f", TextUse::quotedLine, R"(a\nb\x1b[2J\x09\x7f)"},
      {"\r\n", TextUse::quotedLine, R"(\x0d\n)"},
      {"\xc2\x9b\xc2\x85\xe2\x80\xa8\xe2\x80\xae", TextUse::quotedLine, R"(\u009b\u0085\u2028\u202e)"},
      {"\xe5\x86x\xff", TextUse::quotedLine, R"(\xe5\x86x\xff)"},
      {"冬月初八 <b>&_", TextUse::quotedLine, "冬月初八 <b>&_"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitized(c.text, c.use), c.shown) << c.text;
}

TEST(OutsideText, EscapingMarkupChangesNothingElse) {
  EXPECT_EQ(vork::escapeMarkup(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(vork::escapeMarkup("冬\n月"), "冬\n月");
}

}  // namespace
