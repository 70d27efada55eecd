/*
 * Checks how a command line program rejects bad input, case by case; the overload for a program
 * path wraps it in a runner and hands over to the general one.
 */
#include "UsageErrors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vork::testing {

void expectUsageErrors(const UsageRunner& run, std::span<const UsageCase> cases) {
  for (const auto& c : cases) {
    const auto r = run(c.args);
    std::string joined;
    // Shown with a failure, to tell which case it was.
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_TRUE(r.out.empty()) << joined << "→ " << r.out;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << joined << "→ " << r.err;
    // Counts newlines, so the single line must also end with one.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << "→ " << r.err;
  }
}

void expectUsageErrors(const std::string& program, std::span<const UsageCase> cases, const ProcessOptions& options) {
  expectUsageErrors(
      [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, options);
      },
      cases);
}

}  // namespace vork::testing
