#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
// program started afresh with the hidden command (see AnswerCommandLine.h), never a fork: the tray
// and the cards run threads (GDBus's, Pango's fontconfig thread) whose locks a fork would copy
// held. It writes its answer down a pipe, which the world watches in the same poll as its timer and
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

  // Starts this program's hidden command, whose answer must have come within `limit` (see
  // answerTimeLimit). A child that is still running when its owner goes is ended and reaped.
  static Result<std::unique_ptr<AnswerChild>> start(Clock clock, std::chrono::milliseconds limit);

  // Starts `commandLine` as the child that writes the answer to its stdout: start's own command,
  // or a test's stand-in for it.
  static Result<std::unique_ptr<AnswerChild>> spawn(const std::vector<std::string>& commandLine,
                                                    std::chrono::milliseconds limit);

  // Readable when more of the answer has come, or its end.
  int fd() const { return out_.get(); }

  // When the answer's time is up, on the clock that no set of the wall clock moves.
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }

  enum class Read { more, done };
  // Takes what has come; `done` at the end of the answer (or when the pipe fails).
  Read readSome();

  // Ends the child and gives its answer, or why there is none: its time ran out ("no answer within
  // 20 s"), it exited with a status other than 0 or a signal ended it, it wrote too much, or what
  // it wrote is no whole answer. A child that has closed its end is reaped as it exits (by the
  // deadline at the latest), so that its status is its own; one that has not is killed at once
  // (SIGKILL, so that one stuck in a download goes without delay).
  Result<DayAnswer> finish();

  // Waits for the whole answer until the deadline, then finishes: for a process that has nothing
  // else to watch meanwhile.
  Result<DayAnswer> waitFor();

 private:
  AnswerChild(Child child, UniqueFd out, std::chrono::milliseconds limit)
      : child_(std::move(child)),
        out_(std::move(out)),
        limit_(limit),
        deadline_(std::chrono::steady_clock::now() + limit) {}

  Child child_;
  UniqueFd out_;
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point deadline_;
  std::string text_;
  bool ended_ = false;    // the pipe reached its end: every byte the child wrote is here
  bool tooLong_ = false;  // more than any answer: not one
  int readError_ = 0;     // the errno of a read of the pipe that failed
};

}  // namespace vork::host
