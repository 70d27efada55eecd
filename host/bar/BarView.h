#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/bar/BarLine.h"
#include "host/days/DayLoop.h"
#include "host/days/SystemWorld.h"
#include "host/status/SurfaceRecord.h"

// The status-bar module: the day loop with a line on the bar's input as its view.
namespace vork::host {

// Where the lines go: writes one line (without its newline) and flushes it; false once the reader
// has gone.
using LineOutput = std::function<bool(std::string_view line)>;

// Writes a line and its newline to stdout, all of it (a bar reads whole lines).
bool writeLineToStdout(std::string_view line);

// Has the world end the loop when the bar reading our stdout goes away: its end of the pipe shows
// as a hang-up or an error there.
WatchedFd stdoutReader();

// Runs the day loop with the bar's line as its view: a line at start, and again whenever the day's
// line changes or a refresh asks for it. With a `crew`, the lines mark that crew's days (see
// barLine). What goes wrong is kept in `record`. An error when the world can no longer wait for the
// day's events.
Result<> runBar(DayWorld& world, const LineOutput& output, BarFormat format, std::optional<widget::Crew> crew,
                SurfaceRecord& record);

// One line for `--once`: with the provider's answer, or the day labels alone when it has none
// within the world's time limit. Nothing when a stop comes first; an error as runBar's.
Result<> printOnce(DayWorld& world, const LineOutput& output, BarFormat format,
                   std::optional<widget::Crew> crew = std::nullopt);

}  // namespace vork::host
