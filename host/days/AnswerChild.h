#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Spawn.h"
#include "base/UniqueFd.h"
#include "host/days/AnswerCommandLine.h"
#include "host/days/DayLoop.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

// The provider's answer, made in a short-lived child process: a month's download maps libcurl and
// its TLS stack, which would otherwise stay in the long-lived surface (bar, tray, card) for good,
// and a site that trickles bytes could hold a command for as long as it likes. The child is this
// program started afresh with the hidden command (see AnswerCommandLine.h), never a fork: the tray and
// the cards run threads (GDBus's, Pango's fontconfig thread) whose locks a fork would copy held.
// It writes its answer down a pipe, which the world watches in the same poll as its timer and
// signals; a command waits on it alone (waitFor).
class AnswerChild {
 public:
  // The clock of the child's provider.
  struct Clock {
    enum class Kind { running, standing };
    Kind kind = Kind::running;
    // running: the wall clock plus this offset, read when the child asks (the loop's clock);
    // standing: this many ms after the Unix epoch, always (a command's --at).
    std::int64_t millis = 0;

    static Clock runningAt(std::chrono::milliseconds offset) { return {Kind::running, offset.count()}; }
    static Clock standingAt(vork::cal::Moment moment) { return {Kind::standing, vork::cal::unixMillis(moment)}; }
  };

  // Starts this program's hidden command. A child that is still running when its owner goes is
  // ended and reaped.
  static Result<std::unique_ptr<AnswerChild>> start(Clock clock);

  // Readable when more of the answer has come, or its end.
  int fd() const { return out_.get(); }

  enum class Read { more, done };
  // Takes what has come; `done` at the end of the answer (or when the pipe fails).
  Read readSome();

  // Ends the child (SIGKILL, so that one stuck in a download goes at once; one that has ended is
  // only reaped) and gives its answer: nothing unless it wrote a whole one.
  std::optional<DayAnswer> finish();

  // Waits for the whole answer, at most `limit`, then finishes: for a process that has nothing
  // else to watch meanwhile.
  std::optional<DayAnswer> waitFor(std::chrono::milliseconds limit);

 private:
  AnswerChild(Child child, UniqueFd out) : child_(std::move(child)), out_(std::move(out)) {}

  Child child_;
  UniqueFd out_;
  std::string text_;
  bool ended_ = false;    // the pipe reached its end: every byte the child wrote is here
  bool tooLong_ = false;  // more than any answer: not one
};

}  // namespace vork::host
