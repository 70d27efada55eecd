#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/ForkedChild.h"
#include "host/days/DayLoop.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

// How long the provider's answer may take before its child is ended and counts as no answer: two
// of the lunar source's timeout intervals (20 s for the widget's 10 s), one to connect, one for a
// transfer that stalls. A site that keeps a transfer crawling along passes every interval of
// curl's; this limit ends it.
std::chrono::milliseconds answerTimeLimit(const ShiftProvider& provider);

// The provider's answer, made in a short-lived child process: a month's download maps libcurl and
// its TLS stack, which would otherwise stay in the long-lived surface (bar, tray, card) for good.
// The child runs the provider on the loop's clock and writes its answer down a pipe, which the
// world watches in the same poll as its timer and signals.
class AnswerChild {
 public:
  // Forks the child (see ForkedChild); `mask` is the signal mask it runs with. A child that is
  // still running when its owner goes is ended and reaped.
  static Result<std::unique_ptr<AnswerChild>> start(const ShiftProvider& provider,
                                                    std::chrono::milliseconds clockOffset, const sigset_t& mask);

  // Readable when more of the answer has come, or its end.
  int fd() const { return child_.fd(); }

  enum class Read { more, done };
  // Takes what has come; `done` at the end of the answer (or when the pipe fails).
  Read readSome();

  // Ends the child (SIGKILL, so that one stuck in a download goes at once; one that has ended is
  // only reaped) and gives its answer: nothing unless it wrote a whole one.
  std::optional<DayAnswer> finish();

 private:
  explicit AnswerChild(ForkedChild child) : child_(std::move(child)) {}

  ForkedChild child_;
  std::string text_;
  bool ended_ = false;    // the pipe reached its end: every byte the child wrote is here
  bool tooLong_ = false;  // more than any answer: not one
};

}  // namespace vork::host
