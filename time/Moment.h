#pragma once

#include <chrono>
#include <cstdint>

namespace vork::cal {

// An absolute point in time, independent of calendar and zone: milliseconds since the Unix
// epoch, UTC, leap seconds not counted.
using Moment = std::chrono::sys_time<std::chrono::milliseconds>;

constexpr Moment momentFromUnixMillis(std::int64_t ms) { return Moment{std::chrono::milliseconds{ms}}; }
constexpr std::int64_t unixMillis(Moment m) { return m.time_since_epoch().count(); }

}  // namespace vork::cal
