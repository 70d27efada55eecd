#pragma once

#include <cstdint>

// Proleptic Gregorian calendar arithmetic on a signed day count (day 0 = 1970-01-01), after
// Howard Hinnant's "chrono-Compatible Low-Level Date Algorithms". Every year a 64-bit day count
// can reach is covered; no table, no allocation, no locale.
namespace vork::cal {

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

enum class Weekday : int { sunday = 1, monday, tuesday, wednesday, thursday, friday, saturday };

inline constexpr std::int64_t kMillisPerDay = 86'400'000;

// Floor division, so that the instants before the epoch fall on the day before, not after.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr bool isLeapYear(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr int daysInMonth(std::int64_t y, int m) {
  constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : lengths[m - 1];
}

constexpr bool isValid(const CivilDate& d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= daysInMonth(d.year, d.month);
}

constexpr std::int64_t daysFromCivil(const CivilDate& d) {
  // Shift the year to start in March, so that the leap day is the last day of its year.
  const std::int64_t y = d.month <= 2 ? d.year - 1 : d.year;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yearOfEra = y - era * 400;                                 // [0, 399]
  const std::int64_t monthFromMarch = d.month > 2 ? d.month - 3 : d.month + 9;  // [0, 11]
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + d.day - 1;    // [0, 365]
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;  // 719468 days from 0000-03-01 to 1970-01-01
}

constexpr CivilDate civilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719'468;
  const std::int64_t era = floorDiv(z, 146'097);
  const std::int64_t dayOfEra = z - era * 146'097;  // [0, 146096]
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;                // [0, 399]
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // [0, 365]
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                  // [0, 11]
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);               // [1, 31]
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

constexpr Weekday weekdayFromDays(std::int64_t days) {
  // Day 0, 1970-01-01, was a Thursday.
  const std::int64_t sinceSunday = days + 4 - floorDiv(days + 4, 7) * 7;  // [0, 6]
  return static_cast<Weekday>(sinceSunday + 1);
}

}  // namespace vork::cal
