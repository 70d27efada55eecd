#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "time/Moment.h"
#include "time/TimeZone.h"

// The widget's day arithmetic and labels. Every label is computed in the Gregorian calendar in
// Asia/Shanghai time, whatever the device's zone, calendar or locale: the day changes at 00:00
// Shanghai time.
namespace ShiftData {

using Moment = vork::cal::Moment;

// A record of calendar fields, each set or unset.
struct DateComponents {
  std::optional<std::int64_t> year;
  std::optional<std::int64_t> month;
  std::optional<std::int64_t> day;
};

// The first day of the rotation, a day of 甲班. Built once, on first use.
const DateComponents& base();

// Asia/Shanghai. Built once, on first use; stops the process if the tz data lacks it.
const vork::cal::TimeZone& cn();

// The crews in the order in which they follow one another, one per day.
inline constexpr std::array<std::string_view, 3> pat{"甲班", "丙班", "乙班"};

// Weekday names, index 0 Sunday to 6 Saturday.
inline constexpr std::array<std::string_view, 7> weekNames{"日", "一", "二", "三", "四", "五", "六"};

std::string shiftName(Moment m);  // 甲班, 丙班 or 乙班
std::string weekName(Moment m);   // 周一
std::string solarDate(Moment m);  // 3-07
std::string isoKey(Moment m);     // 2022-03-07
std::string monthKey(Moment m);   // 2022-03

// Signed number of Shanghai calendar days from base() to the moment's Shanghai day.
std::int64_t dayCount(Moment m);

// The lunar-calendar label of the moment's Shanghai day, from the crew site's month document
// (cached once a month in the app group's preferences); the empty text when none can be had.
// May block for one download.
std::string lunarLabel(Moment m);

}  // namespace ShiftData
