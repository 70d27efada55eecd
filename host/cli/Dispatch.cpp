/*
 * Turns the process's arguments into one command's run and that run's Result into the exit status.
 * Two handlers for child processes see the raw argc and argv first; whatever they leave goes to a
 * table built anew for the call, in which the first argument picks the row and the rest is handed
 * to that row's function. The help text is drawn from the same table, so a new row is listed and
 * can be run at once. Errors travel up as values and are reported in one place, at the end.
 */
#include "host/cli/Dispatch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/Options.h"
#include "host/bar/BarOptions.h"
#include "host/cli/AutostartCommand.h"
#include "host/cli/BarCommand.h"
#include "host/cli/CalendarCommand.h"
#include "host/cli/CommandOutput.h"
#include "host/cli/EntryCommand.h"
#include "host/cli/InfoCommand.h"
#include "host/cli/RemindCommand.h"
#include "host/cli/RenderCommand.h"
#include "host/cli/ScheduleCommand.h"
#include "host/cli/ShowCommand.h"
#include "host/cli/StatusCommand.h"
#include "host/cli/TimelineCommand.h"
#include "host/cli/TrayCommand.h"
#include "host/days/AnswerCommand.h"
#include "host/tray/popup/PopupCommand.h"

namespace vork::host {
namespace {

using Configuration = ShiftWidget::Configuration;

// `argv0`: the name the process was started by, which `bar` keeps.
std::vector<Command> commands(const Configuration& config, std::string_view argv0) {
  using Args = std::span<const std::string_view>;
  // Rows appear in --help in this order. The lambdas hold `config` by reference, so the table must
  // not outlive it; `argv0` is copied only as a view, whose characters stay in argv.
  // scheduleCommand and showCommand need neither and stand in the table as they are.
  return {
      {"schedule", "schedule FROM TO [--json]      one line per Shanghai day, FROM..TO inclusive (YYYY-MM-DD)",
       scheduleCommand},
      {"calendar",
       "calendar [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--crew 甲班|丙班|乙班] [--output FILE.ics]\n"
       "                                 the rotation as an iCalendar file, one all-day event per Shanghai day\n"
       "                                 (default: from the previous month to twelve months ahead;\n"
       "                                 --from alone: through the 13th month after its own)\n"
       "  VORKWidget calendar subscribe [--crew 甲班|丙班|乙班] | unsubscribe | status\n"
       "                                 the rotation as a calendar of evolution-data-server (GNOME's date\n"
       "                                 menu, GNOME Calendar, Evolution, Phosh's lock screen), read-only,\n"
       "                                 kept current by a daily systemd user timer (calendar refresh)",
       [&config](Args a) { return calendarCommand(config, a); }},
      {"entry", "entry [--at MOMENT]... [--json] the widget's entry for each moment (default: now)",
       [&config](Args a) { return entryCommand(config, a); }},
      {"info", "info [--json]                  the widget as the gallery shows it: kind, name, description, families",
       [&config](Args a) { return infoCommand(config, a); }},
      {"timeline", "timeline [--json]              a timeline requested now: its entry and when to ask again",
       [&config](Args a) { return timelineCommand(config, a); }},
      {"render",
       "render --family small|medium [--scale 1|2|3] [--at MOMENT] [--placeholder|--snapshot] --output FILE.png\n"
       "                                 the card as a PNG of the family's size in points × scale",
       [&config](Args a) { return renderCommand(config, a); }},
      {"bar", kBarSynopsis, [argv0](Args a) { return barCommand(argv0, a); }},
      {"tray",
       "tray [--crew 甲班|丙班|乙班] [--at MOMENT]\n"
       "                                 today's crew in the desktop's tray (a status notifier item): icon,\n"
       "                                 label, tooltip and menu, changing at every Shanghai midnight",
       [&config](Args a) { return trayCommand(config, a); }},
      {"remind",
       "remind --crew 甲班|丙班|乙班 [--day today|tomorrow] [--time HH:MM] [--at MOMENT] [--dry-run]\n"
       "                                 a desktop notification when that crew is on duty that day:\n"
       "                                 tomorrow from --time (20:00) on, today before it\n"
       "  VORKWidget remind enable --crew 甲班|丙班|乙班 [--time HH:MM] | disable | status\n"
       "                                 the daily systemd user timer that sends it (Shanghai time)",
       [&config](Args a) { return remindCommand(config, a); }},
      {"show",
       "show [--family small|medium] [--desktop] [--position X,Y] [--output NAME] [--at MOMENT]\n"
       "                                 the live card in a window; Escape closes it (needs a display);\n"
       "                                 --desktop: on the desktop's bottom layer (Wayland) or below\n"
       "                                 other windows on every workspace (X11), without a toolkit",
       showCommand},
      {"autostart",
       "autostart on|off|status [--card] [--tray]\n"
       "                                 the desktop card (the default for on) and the tray item at login:\n"
       "                                 their XDG autostart entries",
       [&config](Args a) { return autostartCommand(config, a); }},
      {"status",
       "status [--json]                what to look at when something is missing: the site, the month cache\n"
       "                                 and its downloads, the surfaces that run (bar, tray, card) and their\n"
       "                                 last failures, the reminder's timer, the autostart entries",
       [&config](Args a) { return statusCommand(config, a); }},
  };
}

void printHelp(const std::vector<Command>& commands, std::FILE* to) {
  std::string text =
      std::string(kProgram) + " — today's crew, weekday, date and lunar label, in Shanghai time\n\nUsage:\n";
  // Only a synopsis's first line gets its indent and program name here: further lines inside it
  // must bring their own, as the second `calendar` and `remind` forms do, with the name spelled
  // out. A changed kProgram would not reach those.
  for (const auto& c : commands) text += "  " + std::string(kProgram) + " " + std::string(c.synopsis) + "\n";
  text += "  " + std::string(kProgram) + " --help\n\n";
  text +=
      "MOMENT: ISO 8601 with Z or an offset (2022-03-06T16:00:00Z, 2022-03-07T00:00:00+08:00),\n"
      "        or @ followed by Unix seconds (@1646582400).\n"
      "Bad input exits with status 2.\n";
  std::fputs(text.c_str(), to);
}

// Prints nothing about a failure itself: usage errors and a command's own errors both go back to
// the caller, which reports them.
Result<> run(const std::vector<Command>& table, std::span<const std::string_view> args) {
  if (args.empty()) return fail(Error::usage("no command given (try --help)"));
  // Help that was asked for is a success and goes to stdout, whereas an empty command line is a
  // usage error.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp(table, stdout);
    return {};
  }
  for (const auto& c : table) {
    if (c.name != args[0]) continue;
    // args[0] is known to exist, so begin() + 1 is valid even for a bare command, whose rest is
    // then empty. `entry --at @1646582400 --json` hands over the last three words.
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    // Asked before the command sees its arguments, so a request for help neither runs it nor meets
    // its option checks.
    if (asksForHelp(rest)) {
      // A string_view carries its length and need not end in a NUL, hence %.*s, whose precision
      // must be an int. kProgram views a whole literal, so plain %s can print it.
      std::printf("Usage: %s %.*s\n", kProgram.data(), static_cast<int>(c.synopsis.size()), c.synopsis.data());
      return {};
    }
    return c.run(rest);
  }
  // Names match only in full: `stat` does not find `status` and ends here.
  return fail(Error::usage("unknown command '" + std::string(args[0]) + "' (try --help)"));
}

}  // namespace

int runCommandLine(const Configuration& config, int argc, char** argv) {
  // Before the table: the hidden commands are for this program's own children (answers, popups).
  if (const auto answered = runAnswerCommand(config.provider, argc, argv)) return *answered;
  // The test is whether there is a result, not what it is, so an exit status of 0 ends the process
  // here too.
  if (const auto popped = runPopupCommand(argc, argv)) return *popped;
  // argc may be 0, and argv[0] is then no name to use. The table is a temporary that lives until
  // run() returns, long enough for the row being called.
  const auto done = run(commands(config, argc > 0 ? argv[0] : kProgram), argumentsOf(argc, argv));
  return done ? 0 : reportError(kProgram, done.error());
}

}  // namespace vork::host
