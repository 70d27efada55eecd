#include "widget/ShiftData.h"

#include "time/Civil.h"
#include "time/MomentText.h"

namespace ShiftData {

using vork::cal::CivilDate;
using vork::cal::ZonedDay;

// Function-local statics: built on first use under the compiler's thread-safe once-only guard.
const DateComponents& base() {
  static const DateComponents value{2022, 1, 1};
  return value;
}

const vork::cal::TimeZone& cn() {
  static const vork::cal::TimeZone zone = vork::cal::TimeZone::named("Asia/Shanghai");
  return zone;
}

namespace {

// The label calendar's day of a moment: the Gregorian date of the Shanghai wall clock.
ZonedDay labelDay(Moment m) { return cn().dayAt(m); }

std::int64_t baseDayNumber() {
  const DateComponents& b = base();
  return vork::cal::daysFromCivil(CivilDate{*b.year, static_cast<int>(*b.month), static_cast<int>(*b.day)});
}

// "%04d-%02d" of the year and month.
std::string yearMonth(const CivilDate& d) {
  std::string out;
  out.reserve(10);
  vork::cal::appendZeroPadded(out, d.year, 4);
  out.push_back('-');
  vork::cal::appendZeroPadded(out, d.month, 2);
  return out;
}

}  // namespace

std::int64_t dayCount(Moment m) {
  // Whole Shanghai calendar days, so the crew changes at every Shanghai midnight on both sides
  // of the base day (not complete 24-hour periods truncated toward zero, which would give the
  // last day before the base the base's crew).
  return labelDay(m).dayNumber - baseDayNumber();
}

std::string shiftName(Moment m) {
  const std::int64_t count = dayCount(m);
  std::int64_t index = count % 3;
  if (index < 0) index += 3;
  return std::string(pat[static_cast<std::size_t>(index)]);
}

std::string weekName(Moment m) {
  const int weekday = static_cast<int>(labelDay(m).weekday);  // 1 Sunday .. 7 Saturday
  std::string out = "周";
  out += weekNames[static_cast<std::size_t>(weekday - 1)];
  return out;
}

std::string solarDate(Moment m) {
  const CivilDate d = labelDay(m).date;
  std::string out;
  vork::cal::appendZeroPadded(out, d.month, 1);
  out.push_back('-');
  vork::cal::appendZeroPadded(out, d.day, 2);
  return out;
}

std::string monthKey(Moment m) { return yearMonth(labelDay(m).date); }

std::string isoKey(Moment m) {
  const CivilDate d = labelDay(m).date;
  std::string out = yearMonth(d);
  out.push_back('-');
  vork::cal::appendZeroPadded(out, d.day, 2);
  return out;
}

}  // namespace ShiftData
