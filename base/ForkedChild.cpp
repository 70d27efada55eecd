/*
 * Forks a child that runs a callable and sends its bytes back through a pipe, whose read end the
 * parent keeps beside the child's pid. The parent reads the output to its end, then reaps the
 * child for its wait status. Both ways of ending it, and the destructor, meet in one reaping step
 * that empties the object, so repeating them is harmless.
 */
#include "base/ForkedChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vork {

Result<ForkedChild> ForkedChild::start(const Work& work, PipeEnd parentEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(Error::system("cannot make a pipe for a child"));
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  if (parentEnd == PipeEnd::nonBlocking && ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) != 0)
    return fail(Error::system("cannot make a child's pipe non-blocking"));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return fail(Error::system("cannot start a child"));
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the line above would never send the signal.
    if (::getppid() != parent) ::_exit(1);
    // Without this the child would itself hold a reader, and its writes to a full pipe would block
    // forever once the parent had closed its end.
    readEnd = UniqueFd();
    // The parent's stop handler would end or wake the parent's loop, not this work.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    int status = 1;
    try {
      status = work(writeEnd.get());
    } catch (...) {
    }
    ::_exit(status);
  }
  // Returning closes the parent's copy of the write end; readAll sees the end of the pipe only
  // when no copy is left.
  return ForkedChild(pid, std::move(readEnd));
}

ForkedChild::ForkedChild(ForkedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_(std::move(other.out_)) {}

ForkedChild& ForkedChild::operator=(ForkedChild&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = std::exchange(other.pid_, -1);
    out_ = std::move(other.out_);
  }
  return *this;
}

ForkedChild::~ForkedChild() { kill(); }

Result<std::string> ForkedChild::readAll(std::size_t atMost) {
  std::string text;
  for (;;) {
    char buffer[16 * 1024];
    const ssize_t n = ::read(out_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Error::system("cannot read from a child"));
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    // Exactly `atMost` bytes pass: with 10, the eleventh fails. The child is left running.
    if (text.size() > atMost) return fail(Error::failure("a child wrote more than it may"));
  }
}

int ForkedChild::wait() { return reap(); }

int ForkedChild::kill() {
  // Its pid stays ours until it is reaped, so the kill cannot reach another process.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  return reap();
}

// With no child left the status is 0. The pipe closes only after the wait, so a child blocked on a
// full pipe must be read first.
int ForkedChild::reap() {
  int status = 0;
  if (pid_ > 0)
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  pid_ = -1;
  out_ = UniqueFd();
  return status;
}

}  // namespace vork
