#pragma once

#include <sys/types.h>

#include <variant>

#include "base/Error.h"
#include "base/UniqueFd.h"

// A process that this one watches without having started it (so it cannot reap it): no such
// process, one that has only just begun and not yet said who it is, or one that runs, held by a
// pidfd from the moment it is known. The pidfd becomes readable when the process ends, and names
// that one process however soon its pid is given to another.
namespace vork {

struct NoProcess {};
struct StartingProcess {};
struct RunningProcess {
  pid_t pid = -1;
  UniqueFd pidfd;  // readable once it has ended
};
using ProcessState = std::variant<NoProcess, StartingProcess, RunningProcess>;

// A pidfd for `pid` (pidfd_open): ESRCH when no such process runs.
Result<UniqueFd> openPidfd(pid_t pid);

// The process `pid`, held by its pidfd from now on; NoProcess when it has ended already. An error
// when it runs but cannot be held (no descriptor left, say).
Result<ProcessState> watchProcess(pid_t pid);

}  // namespace vork
