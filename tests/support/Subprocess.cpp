/*
 * Runs a child process to its end with all three standard streams on pipes. One poll loop feeds
 * stdin and drains stdout and stderr together, so a child that fills one pipe while the parent
 * waits on another cannot lock both up. The loop ends when both outputs are closed or the time
 * limit passes, and the child is reaped after it.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "Awaiting.h"
#include "base/Spawn.h"
#include "base/UniqueFd.h"

namespace vork::testing {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = UniqueFd(ends[0]);
    write = UniqueFd(ends[1]);
  }
};

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Pipe in, out, err;
  auto started = spawnChild(argv, {.setEnv = options.setEnv,
                                   .unsetEnv = options.unsetEnv,
                                   .inFrom = in.read.get(),
                                   .outTo = out.write.get(),
                                   .errTo = err.write.get()});
  if (!started) throw std::runtime_error(started.error().message());
  Child child = std::move(*started);
  // The parent must drop its copies of the child's ends: while it held a write end itself, the
  // reads below would not come to an end of file.
  in.read.close();
  out.write.close();
  err.write.close();

  ProcessResult result;
  std::size_t written = 0;
  // With nothing to send, the child sees the end of its input at once.
  if (options.stdinText.empty()) in.write.close();
  const Awaiting awaiting(argv[0] + " to exit");
  const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
  // A child that exits without reading its input would otherwise kill the test program through
  // SIGPIPE. The setting holds for the whole process and is not restored.
  signal(SIGPIPE, SIG_IGN);
  while (out.read || err.read) {
    pollfd fds[3] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}, {in.write.get(), POLLOUT, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      child.signal(SIGKILL);
      result.timedOut = true;
      break;
    }
    // After an interrupted poll the revents are still zero, so the pass does nothing and the time
    // left is worked out anew.
    if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      Pipe& p = i == 0 ? out : err;
      // POLLHUP alone must lead to a read as well: it returns 0 at the end of the output, which
      // closes this end and lets the loop finish.
      if (!p.read || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(p.read.get(), buf, sizeof buf);
      if (n > 0)
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      else
        p.read.close();
    }
    if (in.write && (fds[2].revents & (POLLOUT | POLLERR))) {
      const ssize_t n = ::write(in.write.get(), options.stdinText.data() + written, options.stdinText.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write means no more input can be delivered; the output is still collected.
      if (n < 0 || written == options.stdinText.size()) in.write.close();
    }
  }
  const int status = child.wait();
  // One of the two applies: after exit 3, exitCode is 3 and signal 0; after the SIGKILL above,
  // exitCode stays -1 and signal is 9.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace vork::testing
