/*
 * Moments become Shanghai day numbers here, and each day's labels and crew are read at that day's
 * noon, so the hour of `today` doesn't matter. Nothing is kept between calls.
 */
#include "host/days/DayTexts.h"

#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::host {

std::vector<DayAhead> daysAfter(vork::cal::Moment today, int count) {
  std::vector<DayAhead> days;
  const std::int64_t first = widget::shanghaiDay(today);
  // Starting at 1 leaves today out; a count of zero or less gives an empty list.
  for (int i = 1; i <= count; ++i) {
    const auto noon = widget::shanghaiNoon(first + i);
    days.push_back({ShiftData::solarDate(noon), ShiftData::weekName(noon), ShiftData::shiftName(noon)});
  }
  return days;
}

std::string daySummary(const ShiftEntry& entry) {
  std::string out = entry.shift + ' ' + entry.week + ' ' + entry.solar;
  if (!entry.lunar.empty()) out += ' ' + entry.lunar;
  return out;
}

std::string dayAheadLine(const DayAhead& day) { return day.solar + ' ' + day.week + ' ' + day.shift; }

std::string nextDutyText(vork::cal::Moment today, widget::Crew crew) {
  static constexpr std::string_view kSoon[] = {"今天值班", "明天值班", "后天值班"};
  const std::int64_t first = widget::shanghaiDay(today);
  // One crew in every three days: the next duty is at most two days away.
  for (std::int64_t i = 0; i < 3; ++i) {
    const auto noon = widget::shanghaiNoon(first + i);
    // `i` is both the distance in days and the index of the text: a match at i = 1 gives 明天值班.
    if (widget::crewOn(noon) == crew) return std::string(kSoon[i]);
  }
  fatal("a crew is not on duty within three days");
}

}  // namespace vork::host
