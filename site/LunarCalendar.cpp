#include "site/LunarCalendar.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/Error.h"

namespace vork::site {
namespace {

// A row of LunarYears.inc as written there; turned into LunarYear at compile time.
struct Row {
  int year;
  int newYearYear;
  int newYearMonth;
  int newYearDay;
  int leapMonth;
  std::string_view lengths;  // 'L' = 30 days, 'S' = 29, one letter per month in order
};

constexpr Row kRows[] = {
#include "site/LunarYears.inc"
};

constexpr LunarYear fromRow(const Row& r) {
  LunarYear y;
  y.year = r.year;
  y.newYear = cal::CivilDate{r.newYearYear, r.newYearMonth, r.newYearDay};
  y.leapMonth = r.leapMonth;
  y.monthCount = static_cast<int>(r.lengths.size());
  for (std::size_t i = 0; i < r.lengths.size(); ++i)
    if (r.lengths[i] == 'L') y.longMonths = static_cast<std::uint16_t>(y.longMonths | (1u << i));
  return y;
}

constexpr std::array<LunarYear, std::size(kRows)> makeYears() {
  std::array<LunarYear, std::size(kRows)> years{};
  for (std::size_t i = 0; i < years.size(); ++i) years[i] = fromRow(kRows[i]);
  return years;
}

constexpr auto kYears = makeYears();

// The table's shape, checked when this file compiles rather than when a user asks for a day.
constexpr bool tableIsWellFormed() {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    if (r.year != 1900 + static_cast<int>(i) || r.newYearYear != r.year) return false;
    if (r.leapMonth < 0 || r.leapMonth > 12) return false;
    if (r.lengths.size() != (r.leapMonth == 0 ? 12u : 13u)) return false;
    for (const char c : r.lengths)
      if (c != 'L' && c != 'S') return false;
  }
  // Each year's months end exactly where the next year begins.
  for (std::size_t i = 0; i + 1 < kYears.size(); ++i) {
    std::int64_t days = 0;
    for (int m = 0; m < kYears[i].monthCount; ++m) days += kYears[i].monthLength(m);
    if (cal::daysFromCivil(kYears[i].newYear) + days != cal::daysFromCivil(kYears[i + 1].newYear)) return false;
  }
  return kYears.front().year == 1900 && kYears.back().year == 2100;
}
static_assert(tableIsWellFormed(), "site/LunarYears.inc is malformed: regenerate it with tools/lunar-table");
static_assert(cal::daysFromCivil(kYears.front().newYear) <= cal::daysFromCivil(kFirstLunarDay));

constexpr std::array<std::string_view, 12> kMonthNames{"正月", "二月", "三月", "四月", "五月", "六月",
                                                       "七月", "八月", "九月", "十月", "冬月", "腊月"};
constexpr std::array<std::string_view, 10> kDigits{"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

std::string dayName(int day) {
  // 初一..初十, 十一..十九, 二十, 廿一..廿九, 三十
  const int ones = day % 10;
  std::string text;
  if (day <= 10) {
    text = "初";
    text += day == 10 ? "十" : kDigits[static_cast<std::size_t>(ones)];
  } else if (day < 20) {
    text = "十";
    text += kDigits[static_cast<std::size_t>(ones)];
  } else if (day == 20) {
    text = "二十";
  } else if (day < 30) {
    text = "廿";
    text += kDigits[static_cast<std::size_t>(ones)];
  } else {
    text = "三十";
  }
  return text;
}

}  // namespace

std::span<const LunarYear> lunarYears() { return kYears; }

std::optional<LunarDate> lunarFromCivil(const cal::CivilDate& day) {
  const std::int64_t n = cal::daysFromCivil(day);
  if (!cal::isValid(day) || n < cal::daysFromCivil(kFirstLunarDay) || n > cal::daysFromCivil(kLastLunarDay))
    return std::nullopt;
  // The last lunar year that began on or before the day.
  const auto after = std::upper_bound(kYears.begin(), kYears.end(), n, [](std::int64_t d, const LunarYear& y) {
    return d < cal::daysFromCivil(y.newYear);
  });
  const LunarYear& year = *(after - 1);
  std::int64_t offset = n - cal::daysFromCivil(year.newYear);  // days since 正月初一
  for (int index = 0; index < year.monthCount; ++index) {
    const int length = year.monthLength(index);
    if (offset < length) {
      // With a leap month at n, the months in order run 1..n, 闰n, n+1..12.
      const bool afterLeap = year.leapMonth != 0 && index > year.leapMonth;
      const bool isLeap = year.leapMonth != 0 && index == year.leapMonth;
      LunarDate date;
      date.year = year.year;
      date.month = isLeap ? year.leapMonth : (afterLeap ? index : index + 1);
      date.kind = isLeap ? LunarDate::Kind::leap : LunarDate::Kind::regular;
      date.day = static_cast<int>(offset) + 1;
      return date;
    }
    offset -= length;
  }
  // The compile-time check above guarantees that the months reach the next new year.
  fatal("the lunar year table does not cover the day");
}

std::string lunarLabel(const LunarDate& date) {
  std::string text;
  if (date.kind == LunarDate::Kind::leap) text = "闰";
  text += kMonthNames.at(static_cast<std::size_t>(date.month - 1));
  text += dayName(date.day);
  return text;
}

}  // namespace vork::site
