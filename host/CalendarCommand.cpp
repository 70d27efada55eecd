#include "host/CalendarCommand.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "base/AtomicFile.h"
#include "base/Options.h"
#include "host/CalendarFeed.h"
#include "time/MomentText.h"
#include "widget/Crew.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using cal::CivilDate;

std::string dateText(const CivilDate& d) {
  std::string out;
  cal::appendZeroPadded(out, d.year, 4);
  out += '-';
  cal::appendZeroPadded(out, d.month, 2);
  out += '-';
  cal::appendZeroPadded(out, d.day, 2);
  return out;
}

CivilDate feedDateArg(std::string_view option, std::string_view text) {
  const auto d = cal::parseCivilDate(text);
  if (!d) throw UsageError("not a date: " + std::string(option) + " '" + std::string(text) + "' (expected YYYY-MM-DD)");
  const std::int64_t day = cal::daysFromCivil(*d);
  if (day < cal::daysFromCivil(kFeedFirstDay) || day > cal::daysFromCivil(kFeedLastDay))
    throw UsageError(std::string(option) + " '" + std::string(text) + "' is outside " + dateText(kFeedFirstDay) + ".." +
                     dateText(kFeedLastDay));
  return *d;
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

int calendarCommand(std::span<const std::string_view> args, const ShiftProvider::Clock& now) {
  OptionReader options("calendar", args);
  std::optional<CivilDate> from;
  std::optional<CivilDate> to;
  std::optional<std::string> crew;
  std::optional<std::string> output;
  bool seenFrom = false, seenTo = false, seenCrew = false, seenOutput = false;
  while (options.next()) {
    if (options.is("--from")) {
      options.once(seenFrom);
      from = feedDateArg("--from", options.value());
    } else if (options.is("--to")) {
      options.once(seenTo);
      to = feedDateArg("--to", options.value());
    } else if (options.is("--crew")) {
      options.once(seenCrew);
      crew = widget::crewArg(options.value());
    } else if (options.is("--output")) {
      options.once(seenOutput);
      output = std::string(options.value());
    } else {
      options.unknown();
    }
  }
  // A start given alone carries the default span with it; the clock is read only when no start is.
  CalendarFeedRequest request{};
  if (from) {
    request.first = *from;
    request.last = to.value_or(defaultFeedEnd(*from));
  } else {
    request = defaultFeedRange(now());
    if (to) request.last = *to;
  }
  request.crew = crew;
  if (cal::daysFromCivil(request.first) > cal::daysFromCivil(request.last)) {
    if (!from)
      throw UsageError("--to '" + dateText(request.last) + "' is before the default start '" + dateText(request.first) +
                       "' (give --from too)");
    throw UsageError("--from '" + dateText(request.first) + "' is after --to '" + dateText(request.last) + "'");
  }

  if (output) {
    // The whole file first: a subscriber must never fetch half a calendar.
    if (auto error = writeFileAtomically(*output, calendarFeed(request))) {
      std::fprintf(stderr, "VORKWidget: %s\n", error->c_str());
      return 1;
    }
    return 0;
  }
  writeCalendarFeed(request, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "VORKWidget: cannot write the calendar to stdout\n");
    return 1;
  }
  return 0;
}

}  // namespace vork::host
