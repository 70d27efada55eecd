/*
 * Checks three text functions without network or store: lunarLabelInDocument picks one day's label
 * out of a JSON text, isMonthDocument judges the text as a whole, and isValidUTF8 judges raw
 * bytes. The tests are tables of named rows run through one loop, so a new case is a new row. The
 * lookup reports trouble by returning the empty text, so a missing day, a malformed text and a
 * truly empty label look the same here.
 */
#include "widget/LunarDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ShiftData::isMonthDocument;
using ShiftData::isValidUTF8;
using ShiftData::lunarLabelInDocument;

// Day keys are matched as exact text: the row keyed 2022-3-7 names the same date and still finds
// nothing.
constexpr const char* kDay = "2022-03-07";

TEST(LunarDocument, FindsTheDaysLabel) {
  const struct {
    const char* what;
    std::string document;
    const char* expected;
  } cases[] = {
      {"the plain form", R"({"2022-03-07":{"l":"二月初五"}})", "二月初五"},
      {"other members ignored", R"({"2022-03-06":{"l":"x"},"2022-03-07":{"f":1,"l":"二月初五","g":[]}})", "二月初五"},
      {"spaces kept", R"({"2022-03-07":{"l":"  二月初五 "}})", "  二月初五 "},
      {"escapes decoded", R"({"2022-03-07":{"l":"\u4e8c\u6708\u521d\u4e94"}})", "二月初五"},
      {"surrogate pair decoded", R"({"2022-03-07":{"l":"\ud83c\udf15"}})", "\xF0\x9F\x8C\x95"},
      {"whitespace around tokens", " \n{ \"2022-03-07\" : { \"l\" : \"x\" } }\t", "x"},
      {"empty label", R"({"2022-03-07":{"l":""}})", ""},
      {"label a number", R"({"2022-03-07":{"l":5}})", ""},
      {"label null", R"({"2022-03-07":{"l":null}})", ""},
      {"label true", R"({"2022-03-07":{"l":true}})", ""},
      {"label an array", R"({"2022-03-07":{"l":["x"]}})", ""},
      {"label an object", R"({"2022-03-07":{"l":{"l":"x"}}})", ""},
      {"no label", R"({"2022-03-07":{"L":"x"}})", ""},
      {"day a string", R"({"2022-03-07":"x"})", ""},
      {"day an array", R"({"2022-03-07":[{"l":"x"}]})", ""},
      {"day missing", R"({"2022-03-08":{"l":"x"}})", ""},
      {"day key without leading zeros", R"({"2022-3-7":{"l":"x"}})", ""},
      {"day only nested deeper", R"({"days":{"2022-03-07":{"l":"x"}}})", ""},
      {"top level an array", R"([{"2022-03-07":{"l":"x"}}])", ""},
      {"top level null", "null", ""},
      {"empty text", "", ""},
      {"HTML page", "<html><body>404</body></html>", ""},
      {"trailing comma", R"({"2022-03-07":{"l":"x"},})", ""},
      {"single quotes", R"({'2022-03-07':{'l':'x'}})", ""},
      {"comment", R"({"2022-03-07":{"l":"x"}} // note)", ""},
      {"two documents", R"({"2022-03-07":{"l":"x"}}{})", ""},
      {"invalid UTF-8 inside the label", "{\"2022-03-07\":{\"l\":\"\xC3\x28\"}}", ""},
      {"unpaired surrogate escape", R"({"2022-03-07":{"l":"\ud800"}})", ""},
      {"raw control character in a string", "{\"2022-03-07\":{\"l\":\"a\nb\"}}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lunarLabelInDocument(c.document, kDay), c.expected) << c.what;
}

TEST(LunarDocument, SurvivesHostileDocuments) {
  const struct {
    const char* what;
    // A std::string with an explicit length carries the NUL rows past their first NUL; built from
    // a plain C string, they would end there and the bytes after it would go untested.
    std::string document;
  } cases[] = {
      {"deep nesting of arrays", std::string(100'000, '[') + std::string(100'000, ']')},
      {"deep nesting under the day", R"({"2022-03-07":)" + std::string(50'000, '[') + std::string(50'000, ']') + "}"},
      {"huge number", R"({"2022-03-07":{"l":1e999999}})"},
      {"NUL bytes", std::string("{\"2022-03-07\0\":{}}", 17)},
      // JSON's reader takes a NUL byte for the end of its input: what follows one must not be
      // ignored, whatever it is.
      {"NUL after a whole document", std::string("{\"2022-03-07\":{\"l\":\"x\"}}\0\0,\x81", 28)},
      {"unterminated string", R"({"2022-03-07":{"l":"x)"},
  };
  // Returning at all is half of the check: a reader that recursed once per bracket could exhaust
  // the stack at 100,000 levels and take the test program down. The nested rows close as many
  // brackets as they open, so they test depth, not truncation.
  for (const auto& c : cases) EXPECT_EQ(lunarLabelInDocument(c.document, kDay), "") << c.what;
}

// An object is all that is asked for here, so {} passes although it holds no day. Keeping a
// download needs more: the label tests expect {} to count as a failed one.
TEST(LunarDocument, MonthDocumentIsUtf8JsonObject) {
  const struct {
    const char* what;
    std::string bytes;
    bool expected;
  } cases[] = {
      {"an object", R"({"2022-03-07":{"l":"二月初五"}})", true},
      {"an empty object", "{}", true},
      {"empty", "", false},
      {"an array", "[]", false},
      {"a number", "3", false},
      {"HTML", "<html></html>", false},
      {"invalid UTF-8", "{\"a\":\"\xFF\"}", false},
      {"overlong slash", "{\"a\":\"\xC0\xAF\"}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isMonthDocument(c.bytes), c.expected) << c.what;
}

// The upper limit is tried from both sides: F4 8F BF BF decodes to U+10FFFF and passes, F4 90 80
// 80 would be U+110000 and fails. C0 80 spells zero in two bytes where one is enough, and E9
// announces a three-byte sequence that never comes.
TEST(LunarDocument, Utf8IsCheckedStrictly) {
  const struct {
    const char* what;
    std::string bytes;
    bool expected;
  } cases[] = {
      {"ASCII", "2022-03", true},
      {"two-byte", "\xC3\xA9", true},
      {"three-byte Han", "\xE4\xBA\x8C", true},
      {"four-byte emoji", "\xF0\x9F\x8C\x95", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"stray continuation byte", "\x80", false},
      {"truncated three-byte", "\xE4\xBA", false},
      {"overlong two-byte NUL", "\xC0\x80", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"UTF-16 surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
      {"Latin-1", "caf\xE9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUTF8(c.bytes), c.expected) << c.what;
}

}  // namespace
