#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "base/Spawn.h"

namespace vork::testing {

// Waits for the child `pid` to end, on its pidfd (no polling), and reaps it. The wait status as
// waitpid gives it, or nothing when it still runs after `limit` (it is then neither signalled
// nor reaped).
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit);

// The exit status, or 128 + the signal that ended it, from a wait status.
using vork::exitCode;

}  // namespace vork::testing
