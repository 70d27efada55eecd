#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vork::testing {

struct ProcessResult {
  int exitCode = -1;      // the exit status, or -1 when the process did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed after the time limit
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::vector<std::string> setEnv;    // "NAME=value", added to (or replacing in) this process's environment
  std::vector<std::string> unsetEnv;  // names removed from it
  std::string stdinText;              // written to the child's stdin, which is then closed
  std::chrono::milliseconds timeLimit{60'000};
};

// Runs argv[0] (a path) with argv, waits for it, and collects what it wrote.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vork::testing
