#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "base/Error.h"
#include "base/UniqueFd.h"

namespace vork {

// Whether the parent's end of the pipe blocks: a parent that reads between other events (in its
// poll) must never block on it.
enum class PipeEnd { blocking, nonBlocking };

// Work done in a short-lived child forked from this process, its result sent back down a pipe:
// what the work maps (Pango's fonts, libcurl and its TLS stack) leaves with the child instead of
// staying in a long-lived process for good. The child dies with its parent (PR_SET_PDEATHSIG) and
// ends with _exit, so that none of the parent's exit handlers run twice. Fork only from a process
// of one thread: a lock another thread held stays held in the child.
class ForkedChild {
 public:
  // The child's work: it writes its result to `out` and gives its exit status. One that throws
  // exits with 1.
  using Work = std::function<int(int out)>;

  static Result<ForkedChild> start(const Work& work, PipeEnd parentEnd = PipeEnd::blocking);
  ForkedChild(ForkedChild&& other) noexcept;
  ForkedChild& operator=(ForkedChild&& other) noexcept;
  // Kills (SIGKILL) and reaps a child that is still there.
  ~ForkedChild();

  // The parent's end of the pipe: readable when more has come, or at its end.
  int fd() const { return out_.get(); }

  // Reads until the child closes the pipe: what it wrote, or an error when that is more than
  // `atMost` bytes or the pipe fails. Blocks; for a blocking parent's end.
  Result<std::string> readAll(std::size_t atMost);

  // Waits for the child to end and reaps it: its wait status.
  int wait();
  // Ends the child at once (SIGKILL: one stuck in a download goes now; one that has ended is only
  // reaped) and reaps it: its wait status.
  int kill();

 private:
  ForkedChild(pid_t pid, UniqueFd out) : pid_(pid), out_(std::move(out)) {}
  int reap();

  pid_t pid_ = -1;
  UniqueFd out_;
};

}  // namespace vork
