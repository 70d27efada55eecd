/*
 * Prints the schedule for an inclusive range of days, as tabbed text or JSON. The flag and the two
 * dates may come in any order, but the first date is FROM and the second TO. Both are checked
 * before any output, then the range is written in chunks.
 */
#include "host/cli/ScheduleCommand.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Options.h"
#include "host/cli/CommandOutput.h"
#include "host/cli/EntryText.h"
#include "time/MomentArg.h"
#include "time/MomentText.h"

namespace vork::host {
namespace {

using vork::cal::CivilDate;
using vork::cal::dateArg;

}  // namespace

Result<> scheduleCommand(std::span<const std::string_view> args) {
  std::vector<std::string_view> dates;
  auto format = text::Format::tabs;
  OptionReader options("schedule", args);
  while (options.next()) {
    if (options.is("--json")) {
      TRY(options.flag());
      format = text::Format::json;
    } else if (options.isWord()) {
      dates.push_back(options.name());
    } else {
      return fail(options.unknown());
    }
  }
  if (dates.size() != 2)
    return fail(
        Error::usage("schedule needs FROM and TO (YYYY-MM-DD), got " + std::to_string(dates.size()) + " dates"));
  const CivilDate from = TRY(dateArg(dates[0]));
  const CivilDate to = TRY(dateArg(dates[1]));
  // Day numbers make this a plain integer comparison; equal dates pass and give a single day.
  if (vork::cal::daysFromCivil(from) > vork::cal::daysFromCivil(to))
    return fail(Error::usage("FROM '" + std::string(dates[0]) + "' is after TO '" + std::string(dates[1]) + "'"));

  // Written a year at a time, so that two centuries never sit in memory at once.
  std::string chunk;
  for (std::int64_t day = vork::cal::daysFromCivil(from), last = vork::cal::daysFromCivil(to); day <= last;
       day += 366) {
    // Both ends are inclusive, hence 365 here and a step of 366: days 0 to 800 go out as 0-365,
    // 366-731 and 732-800, with no day repeated or skipped.
    const std::int64_t chunkLast = std::min(last, day + 365);
    chunk.clear();
    text::appendSchedule(chunk, vork::cal::civilFromDays(day), vork::cal::civilFromDays(chunkLast), format);
    writeOut(chunk);
  }
  return {};
}

}  // namespace vork::host
