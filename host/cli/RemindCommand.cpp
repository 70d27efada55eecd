#include "host/cli/RemindCommand.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Options.h"
#include "base/OwnProgram.h"
#include "host/cli/CommandOutput.h"
#include "host/days/CommandAnswer.h"
#include "host/remind/Notifier.h"
#include "host/remind/Reminder.h"
#include "host/remind/ReminderUnits.h"
#include "host/remind/UserManager.h"
#include "time/MomentArg.h"
#include "time/MomentText.h"
#include "widget/Crew.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

namespace fs = std::filesystem;

// For a call whose status changes nothing: only a systemctl that cannot start is said.
void reportUnstarted(const Result<int>& status, std::string_view otherwise) {
  if (!status) reportError(kProgram, status.error().withOutcome(otherwise));
}

Result<> enableReminder(std::span<const std::string_view> args) {
  std::optional<widget::Crew> crew;
  ReminderTime time;
  OptionReader options("remind enable", args);
  while (options.next()) {
    if (options.is("--crew")) {
      crew = TRY(widget::crewArg(TRY(options.value())));
    } else if (options.is("--time")) {
      time = TRY(reminderTimeArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }
  if (!crew) return fail(Error::usage("remind enable needs --crew 甲班|丙班|乙班"));

  // A path systemd cannot start is refused before anything is written: a unit that never runs
  // would be a reminder that silently never comes.
  const std::string program = TRY(ownProgramFile()).string();
  TRY(checkUnitProgram(program));
  const fs::path folder = TRY(reminderUnitFolder());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(Error::failure("cannot create " + folder.string(), ec.message()));
  TRY(writeFileAtomically(folder / kReminderService, reminderServiceUnit(program, *crew, time)));
  TRY(writeFileAtomically(folder / kReminderTimer, reminderTimerUnit(*crew, time)));

  const std::string what = std::string(widget::crewText(*crew)) + " at " + formatReminderTime(time) +
                           " Shanghai time, the evening before each shift";
  const Result<bool> manager = userManagerRunning();
  if (!manager || !*manager) {
    // The units are written, which is what was asked; the user learns why the timer is not on yet.
    const std::string why = manager ? "no user service manager is running" : manager.error().message();
    std::printf(
        "reminder written for %s (%s); %s, so enable it once one is:\n"
        "  systemctl --user enable --now %s\n",
        what.c_str(), folder.c_str(), why.c_str(), std::string(kReminderTimer).c_str());
    return {};
  }
  const std::string timer(kReminderTimer);
  if (TRY(systemctlUser({"daemon-reload"})) != 0 || TRY(systemctlUser({"enable", "--now", timer})) != 0)
    return fail(Error::failure("systemctl --user could not enable " + timer));
  // "on" is a promise that the reminder comes: only the manager's own word that the timer runs keeps it.
  if (TRY(systemctlUser({"is-active", timer})) != 0)
    return fail(Error::failure(timer + " is enabled but not active", "systemctl --user status " + timer + " says why"));
  std::printf("reminder on: %s\n", what.c_str());
  return {};
}

Result<> disableReminder(std::span<const std::string_view> args) {
  OptionReader options("remind disable", args);
  if (options.next()) return fail(options.unknown());
  const fs::path folder = TRY(reminderUnitFolder());
  // Without systemctl there is no manager to tell: removing the units is the whole of it.
  const bool manager = userManagerRunning().value_or(false);
  if (manager) reportUnstarted(systemctlUser({"disable", "--now", std::string(kReminderTimer)}), "it is not stopped");
  std::error_code ec;
  const bool removed = fs::remove(folder / kReminderTimer, ec) | fs::remove(folder / kReminderService, ec);
  if (manager) reportUnstarted(systemctlUser({"daemon-reload"}), "the manager reads its units at its next start");
  std::printf(removed ? "reminder off\n" : "reminder off (none was set)\n");
  return {};
}

Result<> reminderStatus(std::span<const std::string_view> args) {
  OptionReader options("remind status", args);
  if (options.next()) return fail(options.unknown());
  const fs::path folder = TRY(reminderUnitFolder());
  const fs::path timer = folder / kReminderTimer;
  const auto installed = installedReminder();
  if (!installed) reportError(kProgram, installed.error().withOutcome("taken as no reminder"));
  const std::optional<ReminderSetting> setting = installed.value_or(std::nullopt);
  if (!setting) {
    std::printf("reminder off\n");
    return {};
  }
  if (TRY(upgradeReminder()))
    std::printf("reminder brought up to date: each run now passes --time %s\n",
                formatReminderTime(setting->time).c_str());
  const bool enabled = fs::exists(folder / "timers.target.wants" / kReminderTimer);
  std::printf("reminder %s: %s at %s Shanghai time (%s)\n", enabled ? "on" : "written but not enabled",
              std::string(widget::crewText(setting->crew)).c_str(), formatReminderTime(setting->time).c_str(),
              timer.c_str());
  return {};
}

Result<> sendReminder(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  std::optional<widget::Crew> crew;
  std::optional<RemindDay> day;
  ReminderTime time;
  std::optional<vork::cal::Moment> at;
  bool dryRun = false;
  OptionReader options("remind", args);
  while (options.next()) {
    if (options.is("--crew")) {
      crew = TRY(widget::crewArg(TRY(options.value())));
    } else if (options.is("--day")) {
      const std::string_view text = TRY(options.value());
      if (text == "today") {
        day = RemindDay::today;
      } else if (text == "tomorrow") {
        day = RemindDay::tomorrow;
      } else {
        return fail(Error::usage("not a day: '" + std::string(text) + "' (expected today or tomorrow)"));
      }
    } else if (options.is("--time")) {
      time = TRY(reminderTimeArg(TRY(options.value())));
    } else if (options.is("--at")) {
      at = TRY(vork::cal::momentArg(TRY(options.value())));
    } else if (options.is("--dry-run")) {
      dryRun = TRY(options.flag());
    } else {
      return fail(options.unknown());
    }
  }
  if (!crew) return fail(Error::usage("remind needs --crew 甲班|丙班|乙班"));

  const vork::cal::Moment now = at ? *at : config.provider.now();
  // Without --day the run speaks of the day its evening was about, even when it comes late.
  const RemindDay aboutDay = day.value_or(remindDayAt(now, time));
  const vork::cal::Moment noon = remindDayNoon(now, aboutDay);
  // The crew first: the provider (and its lunar download) is asked only on a duty eve.
  if (widget::crewOn(noon) != *crew) {
    if (dryRun)
      std::printf("nothing to send: %s is not on duty on %s\n", std::string(widget::crewText(*crew)).c_str(),
                  ShiftData::isoKey(noon).c_str());
    return {};
  }
  // The entry of that noon, its lunar label within the answer's time limit (see CommandAnswer).
  const ShiftEntry entry = entryWithin(config.provider, noon).value;
  const auto notification = reminderFor(entry, *crew, aboutDay);
  if (!notification) return {};
  if (dryRun) {
    std::printf("%s\n%s\n", notification->summary.c_str(), notification->body.c_str());
    return {};
  }
  return sendNotification(*notification);
}

}  // namespace

Result<bool> upgradeReminder() {
  const std::string program = TRY(ownProgramFile()).string();
  if (!TRY(upgradeReminderService(program))) return false;
  // The timer is unchanged: the manager only has to read the service again before its next run.
  constexpr std::string_view kLater = "the manager reads the service at its next start";
  const Result<bool> manager = userManagerRunning();
  if (!manager) reportError(kProgram, manager.error().withOutcome(kLater));
  if (manager.value_or(false)) reportUnstarted(systemctlUser({"daemon-reload"}), kLater);
  return true;
}

// A subcommand is recognized only as the first word. Otherwise the arguments are passed on whole,
// first one included, because it is already an option. An empty list is kept from subspan(1),
// which would be undefined on it, and ends in the message that --crew is needed.
Result<> remindCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  const std::string_view sub = args.empty() ? std::string_view{} : args.front();
  const auto rest = args.empty() ? args : args.subspan(1);
  if (sub == "enable") return enableReminder(rest);
  if (sub == "disable") return disableReminder(rest);
  if (sub == "status") return reminderStatus(rest);
  return sendReminder(config, args);
}

}  // namespace vork::host
