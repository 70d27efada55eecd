#pragma once

#include <string>

namespace vork::testing {

// What the tests wait for at this moment, in a few words ("the load of http://127.0.0.1:4123/ to
// finish or fail"), for the per-case deadline (CaseDeadline) to name when a case overruns. A wait
// holds one of these for as long as it waits. Waits nest: the innermost is named, and the outer
// one's words come back when the inner ends.
//
// The words live in one slot for the whole process, guarded by a lock: the deadline reads them
// from a thread of its own, at any moment.
class Awaiting {
 public:
  explicit Awaiting(std::string what);
  ~Awaiting();
  Awaiting(const Awaiting&) = delete;
  Awaiting& operator=(const Awaiting&) = delete;

  // The same wait goes on for something else: a harness that moves from one step to the next.
  void now(std::string what);

 private:
  std::string outer_;  // what was awaited before this wait began
};

// What is awaited now; empty outside every wait.
std::string awaitedNow();

}  // namespace vork::testing
