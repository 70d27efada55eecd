#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/Spawn.h"
#include "base/UniqueFd.h"

namespace vork::testing {

// A program left running while the test talks to it: its stdout a pipe read line by line, its
// environment this process's plus `setEnv` ("NAME=value"). Killed and reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line without its newline; nothing when none came within `limit` or stdout closed.
  std::optional<std::string> nextLine(std::chrono::milliseconds limit = std::chrono::seconds(10));

  void signal(int signal) const;
  // Closes this end of its stdout, as a reader that goes away does.
  void closeOutput() { out_ = UniqueFd(); }
  // The exit status (128 + the signal when a signal ended it), or nothing when it is still running
  // after `limit`.
  std::optional<int> exitWithin(std::chrono::milliseconds limit);

 private:
  UniqueFd out_;
  std::string buffer_;
  Child child_;  // ends first: killed and reaped while its stdout is still open
};

}  // namespace vork::testing
