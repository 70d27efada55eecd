#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/Spawn.h"
#include "base/UniqueFd.h"

namespace vork::testing {

enum class ChildOutput {
  lines,      // a pipe, read line by line with nextLine
  discarded,  // /dev/null: for a program whose output nobody reads, which a full pipe would stall
};

enum class ChildErrors {
  inherited,  // the test's own stderr: a program that fails says why in the test's output
  kept,       // kept aside (in memory, never a pipe that fills up), for errors()
};

// A test program's guardian (GuardedRun) ends whatever its tests leave running, however they end.
// A program without one (a benchmark) asks the kernel instead, for a program that must not outlive
// it: a display, a compositor.
enum class ChildEnd {
  withItsOwner,     // when the ChildProcess goes (or the guardian ends it)
  withThisProcess,  // also the moment this process dies, by SIGKILL (PR_SET_PDEATHSIG, set by setpriv)
};

struct ChildOptions {
  // "NAME=value", added to (or replacing in) the base: this process's environment, or an empty one.
  std::vector<std::string> setEnv;
  std::vector<std::string> unsetEnv;  // names removed from it
  BaseEnvironment base = BaseEnvironment::inherited;
  ProgramLookup lookup = ProgramLookup::asGiven;
  ChildOutput output = ChildOutput::lines;
  // The child's descriptor that the lines come from: its stdout, or the one a program is told to
  // report on (Xvfb's -displayfd); its stdout is then the test's.
  int linesFrom = 1;
  ChildErrors errors = ChildErrors::inherited;
  ChildEnd end = ChildEnd::withItsOwner;
  // Runs as this user and group, with no supplementary groups (setpriv): a program that refuses to
  // run as root, started by tests that do.
  std::optional<uid_t> user;
};

// A program left running while the test talks to it or looks at what it does, until the test
// stops it. Killed and reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options);
  // Its stdout read line by line, its stderr the test's, its environment this process's plus
  // `setEnv`.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv)
      : ChildProcess(argv, ChildOptions{.setEnv = setEnv}) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line without its newline; nothing when none came within `limit` or stdout closed.
  std::optional<std::string> nextLine(std::chrono::milliseconds limit = std::chrono::seconds(10));

  pid_t pid() const { return child_.pid(); }  // -1 once it has been reaped
  // Readable once it has ended: for a wait on something else that must stop when it dies.
  int pidfd() const { return child_.pidfd(); }
  void signal(int signal) const;
  // Closes this end of its stdout, as a reader that goes away does.
  void closeOutput() { out_ = UniqueFd(); }
  // The exit status (128 + the signal when a signal ended it), or nothing when it is still running
  // after `limit`.
  std::optional<int> exitWithin(std::chrono::milliseconds limit);
  // Sends `signal` and waits for the end, as exitWithin does.
  std::optional<int> stop(int signal, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // What it wrote on stderr so far (with ChildErrors::kept; empty otherwise).
  std::string errors() const;

 private:
  UniqueFd out_;
  UniqueFd err_;
  std::string buffer_;
  Child child_;  // ends first: killed and reaped while its stdout is still open
};

}  // namespace vork::testing
