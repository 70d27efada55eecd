#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "time/Moment.h"
#include "widget/Crew.h"
#include "widget/ShiftEntry.h"

// The reminder before a crew's shift: what it says, and when it is due.
namespace vork::host {

enum class RemindDay { today, tomorrow };

// A time of day in Shanghai, "HH:MM": when the daily reminder runs.
struct ReminderTime {
  int hour = 20;
  int minute = 0;
  friend bool operator==(const ReminderTime&, const ReminderTime&) = default;
};
// "HH:MM" from 00:00 to 23:59; anything else is a usage error naming it.
Result<ReminderTime> reminderTimeArg(std::string_view text);
std::string formatReminderTime(ReminderTime time);

// The day a run of the reminder that is due daily at `time` speaks of, when it runs at `now`. From
// `time` on, it is that evening's run: tomorrow. Before `time`, it can only be the previous
// evening's run, late (the timer brings a run missed while the machine slept or was off at its
// next start, which may be after midnight): the day that evening was about, today.
RemindDay remindDayAt(vork::cal::Moment now, ReminderTime time);

// A desktop notification's texts, each one line without control characters.
struct Notification {
  std::string summary;  // 明天 乙班 值班 (plain text)
  std::string body;     // 周四 12-17 冬月初九, escaped for markup (the lunar label left out when there is none)
};

// Noon of the Shanghai day `day` names, counted from the Shanghai day of `now`: it stands for the
// whole day, whose labels depend on the day alone.
vork::cal::Moment remindDayNoon(vork::cal::Moment now, RemindDay day);

// The notification for `crew` when `dayEntry` (the entry of the day the reminder is about) is a
// day of that crew; nothing otherwise.
std::optional<Notification> reminderFor(const ShiftEntry& dayEntry, widget::Crew crew, RemindDay day);

}  // namespace vork::host
