/*
 * Checks the text forms of moments and dates: which spellings parse and to what instant, which are
 * refused, and how moments and padded numbers are written. Mostly tables of cases, each failure
 * naming the input that caused it.
 */
#include "time/MomentText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace vork::cal;

TEST(MomentText, ParsesTheAcceptedForms) {
  const struct {
    const char* text;
    // The expected instant is the local time minus its offset: midnight on 7 March at +08:00 is
    // 16:00 on 6 March in UTC, the same as 11:00 at -05:00.
    std::int64_t unixMillis;
  } cases[] = {
      {"2022-03-06T16:00:00Z", 1'646'582'400'000},
      {"2022-03-07T00:00:00+08:00", 1'646'582'400'000},
      {"2022-03-07T00:00:00+0800", 1'646'582'400'000},  // basic-format offset
      {"2022-03-06T11:00:00-05:00", 1'646'582'400'000},
      {"2022-03-06T16:00Z", 1'646'582'400'000},  // seconds left out
      {"2022-03-06T16:00:00.250Z", 1'646'582'400'250},
      {"2022-03-06T16:00:00.2509Z", 1'646'582'400'250},  // past milliseconds: dropped
      {"@1646582400", 1'646'582'400'000},
      {"@0", 0},
      {"@-86400", -86'400'000},
      {"@-62167219200", -62'167'219'200'000},  // 0000-01-01T00:00:00Z, the first the ISO form spells
      {"@253402300799", 253'402'300'799'000},  // 9999-12-31T23:59:59Z, the last
      {"1901-01-01T00:00:00+08:00", -2'177'481'600'000},
  };
  for (const auto& c : cases) {
    const auto m = parseMoment(c.text);
    // Has to be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(m.has_value()) << c.text;
    EXPECT_EQ(unixMillis(*m), c.unixMillis) << c.text;
  }
}

// Near misses of the accepted forms. Hour 24 and second 60 are refused too, although ISO 8601
// knows both, so a leap second cannot be written.
TEST(MomentText, RejectsMalformedMoments) {
  for (const char* text : {"",
                           "2022-03-06",
                           "2022-03-06T16:00:00",  // no zone designator
                           "2022-03-06 16:00:00Z",
                           "2022-02-30T00:00:00Z",
                           "2022-13-01T00:00:00Z",
                           "2022-03-06T24:00:00Z",
                           "2022-03-06T16:60:00Z",
                           "2022-03-06T16:00:60Z",
                           "2022-03-06T16:00:00.Z",
                           "2022-03-06T16:00:00+8",
                           "2022-03-06T16:00:00+08:00x",
                           "22-03-06T16:00:00Z",
                           "@",
                           "@12x",
                           "@+5",
                           "@99999999999999999999",
                           "@9223372036854775",
                           "@-9223372036854775",  // fit in 64 bits as milliseconds, overflow with an offset
                           "@253402300800",
                           "@-62167219201",  // one second past either end of years 0000-9999
                           "now",
                           "2022-03-06T16:00:00z+"}) {
    // A refusal is an empty optional, also for numbers too large for 64 bits.
    EXPECT_FALSE(parseMoment(text).has_value()) << text;
  }
}

TEST(MomentText, ParsesAndRejectsDates) {
  EXPECT_EQ(parseCivilDate("2022-03-07"), (CivilDate{2022, 3, 7}));
  EXPECT_EQ(parseCivilDate("2024-02-29"), (CivilDate{2024, 2, 29}));
  // A date has to fill the whole text, with dashes and two-digit months, and has to exist in the
  // calendar.
  for (const char* text : {"2023-02-29", "2022-3-07", "2022-03-07Z", "20220307", "", "abcd-ef-gh"})
    EXPECT_FALSE(parseCivilDate(text).has_value()) << text;
}

TEST(MomentText, FormatsUtcWithOptionalMilliseconds) {
  EXPECT_EQ(formatMomentUTC(momentFromUnixMillis(1'646'582'400'000)), "2022-03-06T16:00:00Z");
  // Milliseconds appear only when they are not zero, and then as three digits: 7 becomes .007.
  EXPECT_EQ(formatMomentUTC(momentFromUnixMillis(1'646'582'400'007)), "2022-03-06T16:00:00.007Z");
  // One millisecond before the epoch has to round down to the previous day, leaving 999 ms;
  // rounding towards zero would land on 1970-01-01.
  EXPECT_EQ(formatMomentUTC(momentFromUnixMillis(-1)), "1969-12-31T23:59:59.999Z");
}

TEST(MomentText, ZeroPaddingMatchesPrintf) {
  const struct {
    std::int64_t value;
    int width;
    const char* text;
  } cases[] = {{7, 2, "07"},    {12, 2, "12"},   {3, 1, "3"},        {2022, 4, "2022"},
               {33, 4, "0033"}, {-5, 4, "-005"}, {12345, 4, "12345"}};
  for (const auto& c : cases) {
    std::string out;
    appendZeroPadded(out, c.value, c.width);
    // The width is a minimum that includes the sign: -5 at width 4 gives -005, while 12345 keeps
    // all five digits.
    EXPECT_EQ(out, c.text) << c.value;
  }
}

}  // namespace
