#pragma once

#include <optional>
#include <string>
#include <string_view>

// The systemd user units that send the reminder: a oneshot service that runs `VORKWidget remind`
// and a timer that starts it every day at a Shanghai wall-clock time, whatever the device's zone.
namespace vork::widget {

inline constexpr std::string_view kReminderService = "vork-remind.service";
inline constexpr std::string_view kReminderTimer = "vork-remind.timer";

// A time of day in Shanghai, "HH:MM".
struct ReminderTime {
  int hour = 20;
  int minute = 0;
  friend bool operator==(const ReminderTime&, const ReminderTime&) = default;
};
std::optional<ReminderTime> parseReminderTime(std::string_view text);
std::string formatReminderTime(ReminderTime time);

// The service: `program remind --crew CREW`, the program's path quoted for systemd.
std::string reminderServiceUnit(std::string_view program, std::string_view crew);

// The timer: OnCalendar=*-*-* HH:MM:00 Asia/Shanghai, Persistent=true (a reminder missed while the
// machine slept or was off comes at the next start), wanted by timers.target.
std::string reminderTimerUnit(std::string_view crew, ReminderTime time);

// What a timer written by reminderTimerUnit says: its crew and its time.
struct ReminderSetting {
  std::string crew;
  ReminderTime time;
};
std::optional<ReminderSetting> readReminderTimerUnit(std::string_view text);

}  // namespace vork::widget
