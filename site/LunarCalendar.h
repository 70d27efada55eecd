#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "time/Civil.h"

// The Chinese lunar calendar for the Gregorian days 1901-01-01 to 2100-12-31, read from a table of
// lunar years (site/LunarYears.inc, derived from lunar-javascript). No computation of new moons
// happens here, and ICU's Chinese calendar is not used: it misplaces months in several years.
namespace vork::site {

// One lunar year as the table holds it.
struct LunarYear {
  int year = 0;                  // the Gregorian year in which its 正月初一 falls
  cal::CivilDate newYear;        // 正月初一
  int leapMonth = 0;             // 0: none; n: a leap month 闰n月 follows month n
  int monthCount = 0;            // 12, or 13 with a leap month
  std::uint16_t longMonths = 0;  // bit i set: the i-th month in order has 30 days, else 29
  constexpr int monthLength(int index) const { return (longMonths >> index & 1) != 0 ? 30 : 29; }
};

struct LunarDate {
  int year = 0;
  int month = 1;  // 1..12
  enum class Kind { regular, leap } kind = Kind::regular;
  int day = 1;  // 1..30
  friend constexpr bool operator==(const LunarDate&, const LunarDate&) = default;
};

// The table, lunar years 1900 to 2100 in order.
std::span<const LunarYear> lunarYears();

// The first and last Gregorian days that the table covers completely.
inline constexpr cal::CivilDate kFirstLunarDay{1901, 1, 1};
inline constexpr cal::CivilDate kLastLunarDay{2100, 12, 31};

// The lunar date of a Gregorian day; nothing outside kFirstLunarDay..kLastLunarDay.
std::optional<LunarDate> lunarFromCivil(const cal::CivilDate& day);

// "冬月初八", "闰二月初一": the month's name, 闰 first for a leap month, then the day's name.
std::string lunarLabel(const LunarDate& date);

}  // namespace vork::site
