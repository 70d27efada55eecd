/*
 * Checks the conversions between day counts from 1970-01-01 and civil dates, both ways, along with
 * weekdays and date validation. The standard library serves as the reference where its years
 * reach.
 */
#include "time/Civil.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace vork::cal;
namespace chr = std::chrono;

// Every day of ±10 000 years against the standard library's own civil calendar.
TEST(Civil, AgreesWithStdChronoOverTwentyMillennia) {
  const auto first = chr::sys_days{chr::year{-9999} / 1 / 1};
  const auto last = chr::sys_days{chr::year{9999} / 12 / 31};
  // Some 7.3 million days, so the checks are ASSERTs: the first mismatch ends the test instead of
  // flooding the log.
  for (auto d = first; d <= last; d += chr::days{1}) {
    const std::int64_t n = d.time_since_epoch().count();
    const chr::year_month_day ymd{d};
    const CivilDate civil = civilFromDays(n);
    ASSERT_EQ(civil.year, static_cast<int>(ymd.year())) << n;
    ASSERT_EQ(civil.month, static_cast<int>(static_cast<unsigned>(ymd.month()))) << n;
    ASSERT_EQ(civil.day, static_cast<int>(static_cast<unsigned>(ymd.day()))) << n;
    ASSERT_EQ(daysFromCivil(civil), n);
    // c_encoding counts from Sunday as 0, ours from Sunday as 1: day 0, a Thursday, gives 4 + 1 =
    // 5.
    ASSERT_EQ(static_cast<int>(weekdayFromDays(n)), static_cast<int>(chr::weekday{d}.c_encoding()) + 1) << n;
  }
}

TEST(Civil, DayCountsFarFromTheEpochRoundTrip) {
  // The outer two lie beyond the years std::chrono::year can hold, so only the round trip is
  // checked.
  for (const std::int64_t n :
       {std::int64_t{-106'751'991'167}, std::int64_t{-1}, std::int64_t{0}, std::int64_t{106'751'991'167}}) {
    EXPECT_EQ(daysFromCivil(civilFromDays(n)), n);
  }
}

TEST(Civil, ValidatesMonthLengths) {
  EXPECT_TRUE(isValid({2024, 2, 29}));
  EXPECT_FALSE(isValid({2023, 2, 29}));
  EXPECT_FALSE(isValid({1900, 2, 29}));  // a century year that is not a leap year
  EXPECT_TRUE(isValid({2000, 2, 29}));
  EXPECT_FALSE(isValid({2022, 4, 31}));
  EXPECT_FALSE(isValid({2022, 13, 1}));
  EXPECT_FALSE(isValid({2022, 0, 1}));
  EXPECT_FALSE(isValid({2022, 1, 0}));
}

}  // namespace
