#include "ProcessExit.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/UniqueFd.h"

namespace vork::testing {

std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  // A pidfd becomes readable when the process ends; Debian 12's kernel and glibc have the system
  // call but no wrapper.
  const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd) {
    pollfd p{pidfd.get(), POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return std::nullopt;
  }
  // Without a pidfd (the child was already reaped, or the kernel lacks the call) waitpid tells.
  int status = 0;
  pid_t reaped = 0;
  do reaped = ::waitpid(pid, &status, pidfd ? 0 : WNOHANG);
  while (reaped < 0 && errno == EINTR);
  if (reaped != pid) return std::nullopt;
  return status;
}

}  // namespace vork::testing
