/*
 * Checks that crews, their texts and their slugs agree, that other texts are refused, and that the
 * crew worked out for a day matches the shift text of the same day.
 */
#include "widget/Crew.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "time/MomentText.h"
#include "widget/ShanghaiDay.h"

namespace {

using vork::widget::Crew;
using namespace vork::widget;

TEST(Crew, EachCrewHasItsTextAndSlug) {
  const struct {
    Crew crew;
    const char* text;
    const char* slug;
  } cases[] = {{Crew::jia, "甲班", "jia"}, {Crew::bing, "丙班", "bing"}, {Crew::yi, "乙班", "yi"}};
  for (const auto& c : cases) {
    EXPECT_EQ(crewText(c.crew), c.text) << c.slug;
    EXPECT_EQ(crewSlug(c.crew), c.slug) << c.text;
    EXPECT_EQ(crewOf(c.text), c.crew) << c.text;
    const auto arg = crewArg(c.text);
    ASSERT_TRUE(arg) << c.text;
    EXPECT_EQ(*arg, c.crew) << c.text;
  }
}

TEST(Crew, ATextThatNamesNoCrewIsNone) {
  // Near misses count as much as nonsense: a missing character, a trailing space and a valid slug
  // must all fail, so the match is exact.
  for (const char* text : {"", "丁班", "甲", "甲班 ", "jia", "unknown"}) {
    EXPECT_EQ(crewOf(text), std::nullopt) << text;
    const auto arg = crewArg(text);
    ASSERT_FALSE(arg) << text;
    EXPECT_EQ(arg.error().kind, vork::ErrorKind::usage) << text;
    // The message must quote the input; for the empty text that means a bare pair of quotes.
    EXPECT_NE(arg.error().message().find("'" + std::string(text) + "'"), std::string::npos) << arg.error().message();
  }
}

// The crew of every Shanghai day of the feed's two centuries is the one the day's shift text names.
TEST(Crew, TheCrewOnADayIsTheOneItsShiftTextNames) {
  const std::int64_t first = shanghaiDay(*vork::cal::parseMoment("1901-01-01T12:00:00+08:00"));
  const std::int64_t last = shanghaiDay(*vork::cal::parseMoment("2100-12-31T12:00:00+08:00"));
  for (std::int64_t day = first; day <= last; ++day) {
    const auto noon = shanghaiNoon(day);
    // An assertion rather than an expectation: it stops at the first wrong day instead of
    // reporting up to 73,049.
    ASSERT_EQ(crewOf(ShiftData::shiftName(noon)), crewOn(noon)) << day;
  }
  // The day changes at Shanghai midnight: the last millisecond of 12-17 and the first of 12-18.
  const auto midnight = *vork::cal::parseMoment("2026-12-18T00:00:00+08:00");
  // Midnight here is 16:00 UTC on 12-17, so both moments share a UTC day and only a Shanghai day
  // boundary separates the crews.
  EXPECT_EQ(crewOn(midnight - std::chrono::milliseconds(1)), Crew::yi);
  EXPECT_EQ(crewOn(midnight), Crew::jia);
}

}  // namespace
