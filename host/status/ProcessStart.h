#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/Error.h"
#include "time/Moment.h"

// A process as the kernel tells it apart: its pid and the moment it started. A pid is handed out
// again once its process has gone, so a record that names a pid names that process only while
// the start time still matches.
namespace vork::host {

// The start time of process `pid` in clock ticks after boot (field 22 of /proc/PID/stat);
// nothing when no such process runs; an error when /proc cannot say.
Result<std::optional<std::uint64_t>> processStartTicks(pid_t pid);

// The wall-clock moment of a start time in ticks after boot (the boot's moment from /proc/stat).
Result<vork::cal::Moment> startMoment(std::uint64_t ticks);

// The start time that /proc/PID/stat's text gives (the text after the last ')' holds the fields
// from the third on; a process's name may hold spaces and parentheses); nothing when it gives none.
std::optional<std::uint64_t> startTicksInStat(std::string_view statText);

}  // namespace vork::host
