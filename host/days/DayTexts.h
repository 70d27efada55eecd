#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "time/Moment.h"
#include "widget/Crew.h"
#include "widget/ShiftEntry.h"

// The texts about a day that the bar and the tray both show: pure functions of an entry and the
// days after it. The lunar label goes in as the site gave it; each surface makes what it shows fit
// for its format (base/OutsideText.h).
namespace vork::host {

// A day after today, as tooltips and menus list it.
struct DayAhead {
  std::string solar;  // 12-18
  std::string week;   // 周五
  std::string shift;  // 甲班
};

// The crews of the `count` Shanghai days after the day of `today`.
std::vector<DayAhead> daysAfter(vork::cal::Moment today, int count);

// 乙班 周四 12-17 冬月初九, the lunar label left out when there is none.
std::string daySummary(const ShiftEntry& entry);

// 12-18 周五 甲班
std::string dayAheadLine(const DayAhead& day);

// When `crew` is on duty next, counted from the Shanghai day of `today`: "今天值班", "明天值班" or
// "后天值班".
std::string nextDutyText(vork::cal::Moment today, widget::Crew crew);

}  // namespace vork::host
