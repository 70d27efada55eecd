#pragma once

#include <string>
#include <string_view>

// The systemd user units that keep the subscribed calendar's file current, beside the reminder's:
// a oneshot service that runs `VORKWidgetCalendar refresh`, and a timer that starts it every day
// just after midnight in Shanghai, whatever the device's zone.
namespace vork::host {

inline constexpr std::string_view kCalendarService = "vork-calendar.service";
inline constexpr std::string_view kCalendarTimer = "vork-calendar.timer";

// The service: `program refresh`. The crew is not on its line: the file says which it holds (see
// SubscribedFeed.h), so subscribing again with another crew leaves the units as they are.
// `program` must be a path checkUnitProgram accepts.
std::string calendarServiceUnit(std::string_view program);

// The timer: OnCalendar=*-*-* 00:05:00 Asia/Shanghai, Persistent=true (a day missed while the
// machine slept or was off is caught up at the next start), wanted by timers.target.
std::string calendarTimerUnit();

}  // namespace vork::host
