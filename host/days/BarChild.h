#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/UniqueFd.h"
#include "host/days/BarLoop.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

// The provider's answer, made in a short-lived child process: a month's download maps libcurl and
// its TLS stack, which would otherwise stay in the long-lived bar for good. The child runs the
// provider on the bar's clock and writes its answer down a pipe, which the bar watches in the same
// poll as its timer and signals.
class BarChild {
 public:
  // Forks the child; `mask` is the signal mask it runs with.
  static Result<std::unique_ptr<BarChild>> start(const ShiftProvider& provider, std::chrono::milliseconds clockOffset,
                                                 const sigset_t& mask);
  // Ends a child that is still running, and reaps it.
  ~BarChild();
  BarChild(const BarChild&) = delete;
  BarChild& operator=(const BarChild&) = delete;

  // Readable when more of the answer has come, or its end.
  int fd() const { return out_.get(); }

  enum class Read { more, done };
  // Takes what has come; `done` at the end of the answer (or when the pipe fails).
  Read readSome();

  // Ends the child (SIGKILL, so that one stuck in a download goes at once; one that has ended is
  // only reaped) and gives its answer: nothing unless it wrote a whole one.
  std::optional<BarAnswer> finish();

 private:
  BarChild(pid_t pid, UniqueFd out) : pid_(pid), out_(std::move(out)) {}
  void end();

  pid_t pid_;
  UniqueFd out_;
  std::string text_;
  bool ended_ = false;    // the pipe reached its end: every byte the child wrote is here
  bool tooLong_ = false;  // more than any answer: not one
};

}  // namespace vork::host
