#include "base/ProcessState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vork {
namespace {

// The pidfd, or -errno. Debian 12's kernel and glibc have the system call, but glibc 2.36's
// <sys/pidfd.h> declares its wrapper without C linkage for C++: the call itself.
int pidfdOrError(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return fd >= 0 ? fd : -errno;
}

Error cannotWatch(pid_t pid, int number) {
  return Error::system("cannot watch process " + std::to_string(pid), number);
}

}  // namespace

Result<UniqueFd> openPidfd(pid_t pid) {
  const int fd = pidfdOrError(pid);
  if (fd < 0) return fail(cannotWatch(pid, -fd));
  return UniqueFd(fd);
}

Result<ProcessState> watchProcess(pid_t pid) {
  const int fd = pidfdOrError(pid);
  if (fd == -ESRCH) return NoProcess{};
  if (fd < 0) return fail(cannotWatch(pid, -fd));
  return RunningProcess{.pid = pid, .pidfd = UniqueFd(fd)};
}

}  // namespace vork
