#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

#include "host/remind/Reminder.h"
#include "widget/Crew.h"

// The systemd user units that send the reminder: a oneshot service that runs `VORKWidget remind`
// and a timer that starts it every day at a Shanghai wall-clock time, whatever the device's zone.
namespace vork::host {

inline constexpr std::string_view kReminderService = "vork-remind.service";
inline constexpr std::string_view kReminderTimer = "vork-remind.timer";

// Whether systemd can start the program at `program` from a unit; the error says why not, in one
// line. systemd refuses a quote, a backslash or a control character in an executable's path however
// it is escaped, and reads a unit only when it is UTF-8.
Result<> checkUnitProgram(std::string_view program);

// Where a word stands on an ExecStart= line. systemd expands % specifiers in every word, but
// environment variables ($NAME, ${NAME}) only in the arguments: the executable's path is literal,
// where "$$" would stay two dollar signs.
enum class ExecWord { executable, argument };

// One word of an ExecStart= line, in double quotes, read back by systemd as exactly `text`. An
// executable's path must have passed checkUnitProgram (no quote, backslash or control character
// can be in it).
std::string quotedForSystemd(std::string_view text, ExecWord word);

// The service: `program remind --crew CREW --time HH:MM`, the words quoted for systemd, so that each
// run knows which evening it belongs to. `program` must be a path checkUnitProgram accepts.
std::string reminderServiceUnit(std::string_view program, widget::Crew crew, ReminderTime time);

// The timer: OnCalendar=*-*-* HH:MM:00 Asia/Shanghai, Persistent=true (a reminder missed while the
// machine slept or was off comes at the next start), wanted by timers.target.
std::string reminderTimerUnit(widget::Crew crew, ReminderTime time);

// What a timer written by reminderTimerUnit says: its crew and its time; nothing for a timer that
// names no crew of the rotation or no time.
struct ReminderSetting {
  widget::Crew crew;
  ReminderTime time;
};
std::optional<ReminderSetting> readReminderTimerUnit(std::string_view text);

// Where the user's units go: $XDG_CONFIG_HOME/systemd/user ($HOME/.config when XDG_CONFIG_HOME is
// unset or relative); an error when neither says where that is.
Result<std::filesystem::path> reminderUnitFolder();

// What the reminder's timer in that folder says; nothing when none is written or it is not ours.
// An error when the timer cannot be read, or its name is not a regular file (see readUserFile).
Result<std::optional<ReminderSetting>> installedReminder();

// The program an ExecStart= line of a service written by reminderServiceUnit, or by an older
// version of it, starts; nothing when the text has no such line.
std::optional<std::string> serviceUnitProgram(std::string_view text);

// The service an older version wrote runs `remind --crew CREW` without --time, so that a run the
// timer brings late, or a timer at another hour than 20:00, speaks of the wrong day. For such a
// service, the one reminderServiceUnit writes for the timer's setting: the same program where it
// is still there and systemd can start it, else `ownProgram`. Nothing when the service is current
// or not ours.
std::optional<std::string> upgradedServiceUnit(std::string_view service, const ReminderSetting& timer,
                                               std::string_view ownProgram);

// Rewrites the service in reminderUnitFolder() when upgradedServiceUnit has a newer one for it;
// true when it did.
Result<bool> upgradeReminderService(std::string_view ownProgram);

}  // namespace vork::host
