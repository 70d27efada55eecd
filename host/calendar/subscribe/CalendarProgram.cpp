#include "host/calendar/subscribe/CalendarProgram.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Options.h"
#include "base/OwnProgram.h"
#include "host/calendar/CalendarFeed.h"
#include "host/calendar/eds/EdsSource.h"
#include "host/calendar/subscribe/RefreshUnits.h"
#include "host/calendar/subscribe/SubscribedFeed.h"
#include "host/remind/ReminderUnits.h"
#include "host/remind/UserManager.h"
#include "time/MomentText.h"

namespace vork::host {
namespace {

namespace fs = std::filesystem;
using Args = std::span<const std::string_view>;

// The user typed `VORKWidget calendar ...`: messages speak as that program.
constexpr std::string_view kProgram = "VORKWidget";

constexpr std::string_view kUsage =
    "Usage: VORKWidget calendar subscribe [--crew 甲班|丙班|乙班] | unsubscribe | status | refresh\n";

// For a call whose status changes nothing: only a systemctl that cannot start is said.
void reportUnstarted(const Result<int>& status, std::string_view otherwise) {
  if (!status) reportError(kProgram, status.error().withOutcome(otherwise));
}

std::string spanText(const CalendarFeedRequest& request) {
  return cal::formatCivilDate(request.first) + ".." + cal::formatCivilDate(request.last);
}

CalendarFeedRequest feedFor(const ShiftProvider& provider, std::optional<widget::Crew> crew) {
  CalendarFeedRequest request = defaultFeedRange(provider.now());
  request.crew = crew;
  return request;
}

// Writes the units and has the user's manager start the timer; says which of the two it came to.
Result<> installRefreshTimer(const std::string& program) {
  const fs::path folder = TRY(reminderUnitFolder());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(Error::failure("cannot create " + folder.string(), ec.message()));
  TRY(writeFileAtomically(folder / kCalendarService, calendarServiceUnit(program)));
  TRY(writeFileAtomically(folder / kCalendarTimer, calendarTimerUnit()));

  const std::string timer(kCalendarTimer);
  const Result<bool> manager = userManagerRunning();
  if (!manager || !*manager) {
    // The calendar is there today; the user learns why it is not yet kept current.
    const std::string why = manager ? "no user service manager is running" : manager.error().message();
    std::printf(
        "daily refresh written (%s); %s, so enable it once one is:\n"
        "  systemctl --user enable --now %s\n",
        folder.c_str(), why.c_str(), timer.c_str());
    return {};
  }
  if (TRY(systemctlUser({"daemon-reload"})) != 0 || TRY(systemctlUser({"enable", "--now", timer})) != 0)
    return fail(Error::failure("systemctl --user could not enable " + timer));
  if (TRY(systemctlUser({"is-active", timer})) != 0)
    return fail(Error::failure(timer + " is enabled but not active", "systemctl --user status " + timer + " says why"));
  std::printf("daily refresh on: %s, just after midnight Shanghai time\n", timer.c_str());
  return {};
}

Result<> subscribe(const ShiftProvider& provider, Args args) {
  std::optional<widget::Crew> crew;
  bool seenCrew = false;
  OptionReader options("calendar subscribe", args);
  while (options.next()) {
    if (options.is("--crew")) {
      TRY(options.once(seenCrew));
      crew = TRY(widget::crewArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }
  // Everything that can refuse does so before anything is written: a program systemd cannot
  // start, something else at the file's name, no EDS to show the calendar.
  const std::string program = TRY(ownProgramFile()).string();
  TRY(checkUnitProgram(program));
  const fs::path file = TRY(subscribedFeedFile());
  TRY(readSubscribedFeed(file));
  TRY(eds::sourceState());

  const CalendarFeedRequest request = feedFor(provider, crew);
  const std::string name = calendarName(crew);
  TRY(writeSubscribedFeed(file, calendarFeed(request)));
  // The file stays when EDS fails now: the source may have been made all the same (EDS keeps an
  // old calendar's backend while an app holds it open, and reads the new file only once it lets
  // go), and a source must never be left without its file.
  const Result<eds::SourceChange> change = eds::saveSource({.displayName = name, .file = file});
  if (!change)
    return fail(change.error().withOutcome(
        "the calendar's file is kept (calendar status says what EDS has; calendar unsubscribe removes it)"));
  std::printf("calendar %s: %s, %s (%s)\n", *change == eds::SourceChange::created ? "subscribed" : "updated",
              name.c_str(), spanText(request).c_str(), file.c_str());
  return installRefreshTimer(program);
}

Result<> refresh(const ShiftProvider& provider, Args args) {
  OptionReader options("calendar refresh", args);
  if (options.next()) return fail(options.unknown());
  const fs::path file = TRY(subscribedFeedFile());
  const auto text = TRY(readSubscribedFeed(file));
  if (!text) {
    std::printf("calendar not subscribed: nothing to refresh\n");
    return {};
  }
  const auto summary = readFeedSummary(*text);
  if (!summary)
    return fail(
        Error::failure(file.string() + " is no calendar the widget wrote", "calendar subscribe writes it anew"));
  const CalendarFeedRequest request = feedFor(provider, summary->crew);
  const std::string fresh = calendarFeed(request);
  // The same bytes on most days (the span moves on once a month): the factory is left alone then.
  if (fresh == *text) {
    std::printf("calendar current: %s, %s\n", calendarName(summary->crew).c_str(), spanText(request).c_str());
    return {};
  }
  TRY(writeSubscribedFeed(file, fresh));
  std::printf("calendar refreshed: %s, %s\n", calendarName(summary->crew).c_str(), spanText(request).c_str());
  // The file is what was asked for; EDS, when it is not there now, reads it when it next starts.
  const Result<> told = eds::reloadSource();
  if (!told) reportError(kProgram, told.error().withOutcome("the calendar shows the new days once it reads the file"));
  return {};
}

Result<> unsubscribe(Args args) {
  OptionReader options("calendar unsubscribe", args);
  if (options.next()) return fail(options.unknown());
  const fs::path file = TRY(subscribedFeedFile());
  const fs::path folder = TRY(reminderUnitFolder());

  const Result<bool> source = eds::removeSource();
  // Without systemctl there is no manager to tell: removing the units is the whole of it.
  const bool manager = userManagerRunning().value_or(false);
  const std::string timer(kCalendarTimer);
  if (manager) reportUnstarted(systemctlUser({"disable", "--now", timer}), "it is not stopped");
  std::error_code ec;
  bool removed = fs::remove(folder / kCalendarTimer, ec);
  removed |= fs::remove(folder / kCalendarService, ec);
  // A timer enabled while a manager ran, removed while none does: its link goes too.
  if (fs::is_symlink(fs::symlink_status(folder / "timers.target.wants" / kCalendarTimer, ec)))
    fs::remove(folder / "timers.target.wants" / kCalendarTimer, ec);
  if (manager) reportUnstarted(systemctlUser({"daemon-reload"}), "the manager reads its units at its next start");
  const Result<bool> feed = removeSubscribedFeed(file);
  if (!feed) reportError(kProgram, feed.error());
  removed |= feed.value_or(false);

  if (!source)
    return fail(source.error().withOutcome(
        "the file and the timer are removed; calendar unsubscribe removes the source once it is there"));
  removed |= *source;
  std::printf(removed ? "calendar unsubscribed\n" : "calendar unsubscribed (none was subscribed)\n");
  return feed ? Result<>{} : fail(Error::failure("the calendar's file is left"));
}

Result<> status(Args args) {
  OptionReader options("calendar status", args);
  if (options.next()) return fail(options.unknown());
  const fs::path file = TRY(subscribedFeedFile());
  const fs::path folder = TRY(reminderUnitFolder());
  const auto text = TRY(readSubscribedFeed(file));
  const auto summary = text ? readFeedSummary(*text) : std::nullopt;
  if (!text) {
    std::printf("calendar not subscribed\n");
  } else if (!summary) {
    std::printf("calendar file %s is no calendar the widget wrote (calendar subscribe writes it anew)\n", file.c_str());
  } else {
    const std::string days = summary->first
                                 ? cal::formatCivilDate(*summary->first) + ".." + cal::formatCivilDate(*summary->last)
                                 : std::string("no days");
    std::printf("calendar subscribed: %s\n  file: %s, %s, %d events\n", calendarName(summary->crew).c_str(),
                file.c_str(), days.c_str(), summary->events);
  }

  std::error_code ec;
  const bool written = fs::exists(folder / kCalendarTimer, ec) && fs::exists(folder / kCalendarService, ec);
  const bool enabled = fs::exists(folder / "timers.target.wants" / kCalendarTimer, ec);
  if (written || text) {
    if (!written) {
      std::printf("  daily refresh: not written (calendar subscribe writes it)\n");
    } else if (enabled) {
      std::printf("  daily refresh: on (%s)\n", std::string(kCalendarTimer).c_str());
    } else {
      std::printf("  daily refresh: written but not enabled (systemctl --user enable --now %s)\n",
                  std::string(kCalendarTimer).c_str());
    }
  }

  const auto state = TRY(eds::sourceState());
  if (!state) {
    std::printf("  evolution-data-server: no calendar of ours\n");
  } else {
    // A source that reads another file than ours was changed by hand: the next subscribe sets it right.
    const std::string elsewhere = state->file == file ? "" : ", reading " + state->file.string();
    std::printf("  evolution-data-server: %s, %s%s, %d events%s\n", state->displayName.c_str(),
                state->readOnly ? "read-only" : "writable", state->enabled ? "" : ", disabled", state->events,
                elsewhere.c_str());
  }
  return {};
}

Result<> run(const ShiftProvider& provider, Args args) {
  if (args.empty()) return fail(Error::usage("calendar needs subscribe, unsubscribe, status or refresh"));
  const std::string_view verb = args.front();
  const Args rest = args.subspan(1);
  if (verb == "subscribe") return subscribe(provider, rest);
  if (verb == "refresh") return refresh(provider, rest);
  if (verb == "unsubscribe") return unsubscribe(rest);
  if (verb == "status") return status(rest);
  return fail(Error::usage("unknown calendar command '" + std::string(verb) + "' (try --help)"));
}

}  // namespace

int runCalendarProgram(const ShiftProvider& provider, int argc, char** argv) {
  const std::vector<std::string_view> args = argumentsOf(argc, argv);
  if (asksForHelp(args)) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  const Result<> done = run(provider, args);
  std::fflush(stdout);
  return done ? 0 : reportError(kProgram, done.error());
}

}  // namespace vork::host
