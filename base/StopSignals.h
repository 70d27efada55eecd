#pragma once

#include <signal.h>

#include <array>
#include <memory>

#include "base/Error.h"
#include "base/UniqueFd.h"

namespace vork {

// SIGTERM and SIGINT for a long-running program, heard from the moment they are installed to the
// program's end, with no moment in which they are blocked and nobody reads them:
// - while the program starts (connecting to a display or a bus, which may wait on a peer that
//   never answers), either signal ends the process at once with status 0: nothing has been done yet
//   that an end would have to finish;
// - once the program's one wait listens (listen()), each becomes a byte on a pipe that the wait
//   polls (fd()), and the program ends in its own time.
// The signals are never blocked, so that a thread that a library starts takes them like any other;
// its handler only writes to the pipe or calls _exit. One instance at a time, in one process.
class StopSignals {
 public:
  static Result<std::unique_ptr<StopSignals>> install();
  ~StopSignals();  // puts the earlier handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // From now on a stop is a byte to read, not the process's end.
  void listen();
  // Readable once a stop came.
  int fd() const { return read_.get(); }
  // Reads what came; true when a stop did.
  bool take();

 private:
  StopSignals(UniqueFd read, UniqueFd write);
  UniqueFd read_;
  UniqueFd write_;
  std::array<struct sigaction, 2> previous_{};  // for SIGTERM and SIGINT, in that order
};

}  // namespace vork
