/*
 * Exercises a time zone, looked up by its identifier, in both directions: from a moment to its UTC
 * offset and civil day, and from a civil date with a time of day back to a moment. Expected
 * moments are written as ISO strings and parsed by one small helper. The last test covers
 * identifiers that the lookup refuses by ending the process, so each lookup runs in a death test's
 * child.
 */
#include "time/TimeZone.h"

#include <gtest/gtest.h>

#include "time/MomentText.h"

namespace {

using namespace vork::cal;
using namespace std::chrono_literals;

// Dereferences the parse result unchecked, so each literal passed in must be a valid moment.
Moment at(const char* iso) { return *parseMoment(iso); }

TEST(TimeZone, ShanghaiOffsetsFollowTheZoneHistory) {
  const TimeZone cn = TimeZone::named("Asia/Shanghai");
  const struct {
    const char* moment;
    std::chrono::hours offset;
  } cases[] = {
      {"2022-03-06T16:00:00Z", 8h}, {"1988-04-16T17:59:59Z", 8h},  // the last second before 1988's daylight saving
      {"1988-04-16T18:00:00Z", 9h},                                // daylight saving begins
      {"1988-09-10T16:59:59Z", 9h}, {"1988-09-10T17:00:00Z", 8h},  // and ends
      {"1991-07-01T00:00:00Z", 9h},                                // the last summer with daylight saving
      {"1992-07-01T00:00:00Z", 8h}, {"2100-12-31T00:00:00Z", 8h},
  };
  for (const auto& c : cases) EXPECT_EQ(cn.offsetAt(at(c.moment)), c.offset) << c.moment;
}

TEST(TimeZone, DayAtUsesTheZonesWallClock) {
  const TimeZone cn = TimeZone::named("Asia/Shanghai");
  // 15:59:59.999Z plus 8 hours is 23:59:59.999 on 6 March in Shanghai; the moment below is one
  // millisecond later, already 00:00 on the 7th.
  const ZonedDay before = cn.dayAt(at("2022-03-06T15:59:59.999Z"));
  const ZonedDay after = cn.dayAt(at("2022-03-06T16:00:00Z"));
  EXPECT_EQ(before.date, (CivilDate{2022, 3, 6}));
  EXPECT_EQ(before.weekday, Weekday::sunday);
  EXPECT_EQ(after.date, (CivilDate{2022, 3, 7}));
  EXPECT_EQ(after.weekday, Weekday::monday);
  EXPECT_EQ(after.dayNumber, before.dayNumber + 1);
}

TEST(TimeZone, MomentAtFindsTheWallClockTime) {
  const TimeZone cn = TimeZone::named("Asia/Shanghai");
  EXPECT_EQ(cn.momentAt({2022, 3, 7}, 0h), at("2022-03-06T16:00:00Z"));
  // Noon less 9 hours is 03:00Z; a fixed +8 would give 04:00Z.
  EXPECT_EQ(cn.momentAt({1988, 7, 1}, 12h), at("1988-07-01T03:00:00Z"));  // +9 in summer 1988
}

TEST(TimeZone, OtherZonesWork) {
  const TimeZone ny = TimeZone::named("America/New_York");
  EXPECT_EQ(ny.id(), "America/New_York");
  EXPECT_EQ(ny.offsetAt(at("2022-01-15T00:00:00Z")), -5h);
  EXPECT_EQ(ny.offsetAt(at("2022-07-15T00:00:00Z")), -4h);
}

using TimeZoneDeathTest = ::testing::Test;

TEST_F(TimeZoneDeathTest, UnknownIdentifierStopsTheProcessNamingIt) {
  for (const char* id : {"Asia/Shanghia", "asia/shanghai", "", "Etc/Unknown"}) {
    // The message must show the identifier in quotes, exactly as it was passed.
    EXPECT_DEATH(TimeZone::named(id), std::string("time zone \"") + id + "\"") << id;
  }
}

}  // namespace
