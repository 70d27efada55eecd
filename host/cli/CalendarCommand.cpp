#include "host/cli/CalendarCommand.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "base/Options.h"
#include "base/OutputFile.h"
#include "host/calendar/CalendarFeed.h"
#include "host/cli/SiblingProgram.h"
#include "time/MomentArg.h"
#include "time/MomentText.h"
#include "widget/Crew.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using cal::CivilDate;

Result<CivilDate> feedDateArg(std::string_view option, std::string_view text) {
  const CivilDate d = TRY(cal::dateArg(text));
  const std::int64_t day = cal::daysFromCivil(d);
  if (day < cal::daysFromCivil(kFeedFirstDay) || day > cal::daysFromCivil(kFeedLastDay))
    return fail(Error::usage(std::string(option) + " '" + std::string(text) + "' is outside " +
                             cal::formatCivilDate(kFeedFirstDay) + ".." + cal::formatCivilDate(kFeedLastDay)));
  return d;
}

// The end of the default span for a feed that starts on `first`: the default span runs from the
// first day of a month to the last day of the thirteenth month after it (the previous month to
// twelve months ahead), so a given start keeps that length, counted from its own month.
CivilDate defaultFeedEnd(const CivilDate& first) {
  const std::int64_t month = first.year * 12 + (first.month - 1) + 14;  // counted from year 0; never negative here
  const CivilDate monthAfterEnd{month / 12, static_cast<int>(month % 12) + 1, 1};
  return cal::civilFromDays(std::min(cal::daysFromCivil(monthAfterEnd) - 1, cal::daysFromCivil(kFeedLastDay)));
}

}  // namespace

Result<> calendarCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  // The calendar of evolution-data-server is VORKWidgetCalendar's: EDS's libraries stay out of this
  // program, which the tray keeps running for days.
  if (!args.empty()) {
    for (const std::string_view verb : {"subscribe", "unsubscribe", "status", "refresh"})
      if (args.front() == verb) return becomeSibling("VORKWidgetCalendar", std::nullopt, verb, args.subspan(1));
  }
  OptionReader options("calendar", args);
  std::optional<CivilDate> from;
  std::optional<CivilDate> to;
  std::optional<widget::Crew> crew;
  std::optional<std::string> output;
  bool seenFrom = false, seenTo = false, seenCrew = false, seenOutput = false;
  while (options.next()) {
    if (options.is("--from")) {
      TRY(options.once(seenFrom));
      from = TRY(feedDateArg("--from", TRY(options.value())));
    } else if (options.is("--to")) {
      TRY(options.once(seenTo));
      to = TRY(feedDateArg("--to", TRY(options.value())));
    } else if (options.is("--crew")) {
      TRY(options.once(seenCrew));
      crew = TRY(widget::crewArg(TRY(options.value())));
    } else if (options.is("--output")) {
      TRY(options.once(seenOutput));
      output = std::string(TRY(options.value()));
    } else {
      return fail(options.unknown());
    }
  }
  // A start given alone carries the default span with it; the clock is read only when no start is.
  CalendarFeedRequest request{};
  if (from) {
    request.first = *from;
    request.last = to.value_or(defaultFeedEnd(*from));
  } else {
    request = defaultFeedRange(config.provider.now());
    if (to) request.last = *to;
  }
  request.crew = crew;
  if (cal::daysFromCivil(request.first) > cal::daysFromCivil(request.last)) {
    if (!from)
      return fail(Error::usage("--to '" + cal::formatCivilDate(request.last) + "' is before the default start '" +
                               cal::formatCivilDate(request.first) + "' (give --from too)"));
    return fail(Error::usage("--from '" + cal::formatCivilDate(request.first) + "' is after --to '" +
                             cal::formatCivilDate(request.last) + "'"));
  }

  // The whole file first: a subscriber must never fetch half a calendar.
  if (output) return writeOutputFile(*output, calendarFeed(request));
  writeCalendarFeed(request, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail(Error::failure("cannot write the calendar to stdout"));
  return {};
}

}  // namespace vork::host
