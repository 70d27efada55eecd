#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vork::testing {

// A process that another started and has not reaped yet.
struct StartedProcess {
  pid_t pid = -1;
  std::string commandLine;        // its arguments joined by spaces, as pkill -f reads them
  std::filesystem::path program;  // the file it runs (/proc/PID/exe); empty once it has ended
};

// The processes `parent` started and has not reaped yet (ended ones among them), from /proc.
std::vector<StartedProcess> childrenOf(pid_t parent);

}  // namespace vork::testing
