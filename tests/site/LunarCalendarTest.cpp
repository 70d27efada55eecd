#include "site/LunarCalendar.h"

#include <gtest/gtest.h>

#include <string>

#include "time/Civil.h"

namespace {

using vork::cal::CivilDate;
using vork::site::LunarDate;
using vork::site::lunarFromCivil;

std::string labelOf(CivilDate d) {
  const auto lunar = lunarFromCivil(d);
  return lunar ? vork::site::lunarLabel(*lunar) : std::string("<none>");
}

TEST(LunarCalendar, KnownDatesHaveTheirLabels) {
  const struct {
    CivilDate day;
    const char* label;
  } cases[] = {
      {{2026, 12, 16}, "冬月初八"},    // a day of the eleventh month, named 冬月
      {{2027, 2, 6}, "正月初一"},      // Spring Festival 2027; ICU's Chinese calendar says the 7th
      {{2027, 2, 5}, "腊月廿九"},      // the eve before it: this 腊月 has 29 days
      {{2023, 3, 22}, "闰二月初一"},   // first day of a leap month
      {{2023, 3, 21}, "二月三十"},     // the regular month before it
      {{2033, 12, 22}, "闰冬月初一"},  // the rare leap eleventh month of 2033
      {{2024, 2, 10}, "正月初一"},     // Spring Festival 2024
      {{2024, 2, 19}, "正月初十"},     // 初十, not 初一十
      {{2024, 2, 20}, "正月十一"},     // the teens
      {{2024, 2, 29}, "正月二十"},     // 二十, not 廿十; also a Gregorian leap day
      {{2024, 3, 1}, "正月廿一"},      // the twenties
      {{2022, 3, 7}, "二月初五"},      // the widget's usual example day
      {{1901, 1, 1}, "冬月十一"},      // first day covered: still lunar year 1900
      {{2100, 12, 31}, "腊月初一"},    // last day covered
  };
  for (const auto& c : cases)
    EXPECT_EQ(labelOf(c.day), c.label) << c.day.year << "-" << c.day.month << "-" << c.day.day;
}

TEST(LunarCalendar, SpringFestivalDatesAndLeapMonthsMatchThePublishedCalendar) {
  // Spring Festival as published, and the leap month of that lunar year (0: none).
  const struct {
    CivilDate newYear;
    int leapMonth;
  } cases[] = {
      {{1912, 2, 18}, 0},  // first year of the Republic
      {{1917, 1, 23}, 2},  // ICU puts this year's leap month elsewhere
      {{1922, 1, 28}, 5},  // likewise
      {{1949, 1, 29}, 7}, {{1950, 2, 17}, 0}, {{1976, 1, 31}, 8}, {{1979, 1, 28}, 6},  {{1984, 2, 2}, 10},
      {{1987, 1, 29}, 6},  // ICU's leap month differs
      {{1990, 1, 27}, 5}, {{1995, 1, 31}, 8}, {{1999, 2, 16}, 0}, {{2000, 2, 5}, 0},   {{2001, 1, 24}, 4},
      {{2004, 1, 22}, 2}, {{2006, 1, 29}, 7}, {{2009, 1, 26}, 5}, {{2012, 1, 23}, 4},  {{2014, 1, 31}, 9},
      {{2017, 1, 28}, 6}, {{2018, 2, 16}, 0}, {{2020, 1, 25}, 4}, {{2021, 2, 12}, 0},  {{2022, 2, 1}, 0},
      {{2023, 1, 22}, 2}, {{2024, 2, 10}, 0}, {{2025, 1, 29}, 6}, {{2026, 2, 17}, 0},  {{2027, 2, 6}, 0},
      {{2028, 1, 26}, 5}, {{2030, 2, 3}, 0},  {{2031, 1, 23}, 3}, {{2033, 1, 31}, 11}, {{2034, 2, 19}, 0},
      {{2050, 1, 23}, 3},
  };
  for (const auto& c : cases) {
    const auto lunar = lunarFromCivil(c.newYear);
    ASSERT_TRUE(lunar) << c.newYear.year;
    EXPECT_EQ(*lunar, (LunarDate{static_cast<int>(c.newYear.year), 1, LunarDate::Kind::regular, 1})) << c.newYear.year;
    const auto& year = vork::site::lunarYears()[static_cast<std::size_t>(c.newYear.year - 1900)];
    EXPECT_EQ(year.year, c.newYear.year);
    EXPECT_EQ(year.newYear, c.newYear) << c.newYear.year;
    EXPECT_EQ(year.leapMonth, c.leapMonth) << c.newYear.year;
  }
}

TEST(LunarCalendar, EveryDayFollowsFromTheDayBefore) {
  // Day by day over all of 1901-2100: the day number grows by one, or a new month begins after a
  // month of 29 or 30 days; months run 1..12 with at most one leap month, which follows its
  // namesake; a new year begins after 腊月 (or 闰腊月).
  const std::int64_t first = vork::cal::daysFromCivil(vork::site::kFirstLunarDay);
  const std::int64_t last = vork::cal::daysFromCivil(vork::site::kLastLunarDay);
  auto prev = lunarFromCivil(vork::site::kFirstLunarDay);
  ASSERT_TRUE(prev);
  int monthsSeen = 0;
  for (std::int64_t n = first + 1; n <= last; ++n) {
    const auto day = vork::cal::civilFromDays(n);
    const auto cur = lunarFromCivil(day);
    ASSERT_TRUE(cur) << n;
    if (cur->day != 1) {
      ASSERT_EQ(cur->day, prev->day + 1) << day.year << "-" << day.month << "-" << day.day;
      ASSERT_EQ(cur->month, prev->month);
      ASSERT_EQ(cur->kind, prev->kind);
      ASSERT_EQ(cur->year, prev->year);
      prev = cur;
      continue;
    }
    ++monthsSeen;
    // The month that just ended had 29 or 30 days (the first, partial one excepted).
    if (monthsSeen > 1) {
      ASSERT_TRUE(prev->day == 29 || prev->day == 30) << day.year << "-" << day.month << "-" << day.day;
    }
    if (cur->kind == LunarDate::Kind::leap) {
      ASSERT_EQ(prev->kind, LunarDate::Kind::regular);
      ASSERT_EQ(cur->month, prev->month);
      ASSERT_EQ(cur->year, prev->year);
    } else if (cur->month == 1) {
      ASSERT_EQ(prev->month, 12);
      ASSERT_EQ(cur->year, prev->year + 1);
      ASSERT_EQ(cur->year, day.year) << "正月初一 falls in the Gregorian year of its lunar year";
    } else {
      ASSERT_EQ(cur->month, prev->month + 1);
      ASSERT_EQ(cur->year, prev->year);
    }
    prev = cur;
  }
  EXPECT_GT(monthsSeen, 200 * 12);
}

TEST(LunarCalendar, EveryTableMonthHas29Or30DaysAndYearsAreContiguous) {
  const auto years = vork::site::lunarYears();
  ASSERT_EQ(years.size(), 201u);
  for (std::size_t i = 0; i < years.size(); ++i) {
    const auto& y = years[i];
    ASSERT_EQ(y.monthCount, y.leapMonth == 0 ? 12 : 13) << y.year;
    std::int64_t total = 0;
    for (int m = 0; m < y.monthCount; ++m) {
      EXPECT_TRUE(y.monthLength(m) == 29 || y.monthLength(m) == 30) << y.year;
      total += y.monthLength(m);
    }
    EXPECT_TRUE(total >= 353 && total <= 385) << y.year << ": " << total;
    if (i + 1 < years.size()) {
      EXPECT_EQ(vork::cal::daysFromCivil(y.newYear) + total, vork::cal::daysFromCivil(years[i + 1].newYear)) << y.year;
    }
  }
}

TEST(LunarCalendar, DaysOutsideTheTableHaveNoLunarDate) {
  const CivilDate cases[] = {
      {1900, 12, 31},  // the day before the first covered day
      {2101, 1, 1},    // the day after the last
      {2026, 2, 30},   // not a Gregorian date
  };
  for (const auto& d : cases) EXPECT_FALSE(lunarFromCivil(d)) << d.year << "-" << d.month << "-" << d.day;
}

TEST(LunarCalendar, DayNamesFollowTheTraditionalForms) {
  const char* const names[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                               "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                               "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
  const char* const months[] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                "七月", "八月", "九月", "十月", "冬月", "腊月"};
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= 30; ++d) {
      const std::string expected = std::string(months[m - 1]) + names[d - 1];
      EXPECT_EQ(vork::site::lunarLabel(LunarDate{2000, m, LunarDate::Kind::regular, d}), expected);
      EXPECT_EQ(vork::site::lunarLabel(LunarDate{2000, m, LunarDate::Kind::leap, d}), "闰" + expected);
    }
}

}  // namespace
