#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Subprocess.h"

namespace vork::testing {

// Bad input on a program's command line: its arguments, and what the message must name.
struct UsageCase {
  std::vector<std::string> args;
  std::string named;
};

// Runs the program under test with a case's arguments.
using UsageRunner = std::function<ProcessResult(const std::vector<std::string>& args)>;

// Each case exits with status 2, prints nothing on stdout and one line on stderr that names it:
// what every command line of the tree promises for bad input.
void expectUsageErrors(const UsageRunner& run, std::span<const UsageCase> cases);
// The same for `program` (a path), run with `options`.
void expectUsageErrors(const std::string& program, std::span<const UsageCase> cases,
                       const ProcessOptions& options = {});

}  // namespace vork::testing
