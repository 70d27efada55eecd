#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "RefusedPort.h"
#include "ScratchHome.h"
#include "Subprocess.h"

namespace vork::testing {

// The widget's test host in a home of its own. Its lunar source is a port where nothing answers
// (the lunar label is always empty), or the origin of a site the test serves; nothing is written
// outside the scratch home.
class TestWidget {
 public:
  TestWidget() = default;
  explicit TestWidget(std::string origin) : origin_(std::move(origin)) {}

  std::vector<std::string> environment() const {
    std::vector<std::string> env = home_.environment();
    env.push_back("VORK_TEST_LUNAR_ORIGIN=" + (origin_.empty() ? nobody_.origin() : origin_));
    env.push_back("VORK_TEST_LUNAR_SUITE=group.vork.mirtal.widget");
    env.push_back("VORK_TEST_LUNAR_TIMEOUT=10");
    return env;
  }

  ProcessResult run(std::vector<std::string> args, ProcessOptions options = {}) const {
    args.insert(args.begin(), WIDGET_TEST_HOST);
    for (auto& e : environment()) options.setEnv.push_back(std::move(e));
    return runProcess(args, options);
  }

  const ScratchHome& home() const { return home_; }

 private:
  ScratchHome home_;
  RefusedPort nobody_;
  std::string origin_;
};

// Bad input on the widget's command line: arguments, and what the message must name.
struct UsageCase {
  std::vector<std::string> args;
  std::string named;
};

// Each case exits with status 2, prints nothing on stdout and one line on stderr that names it.
inline void expectUsageErrors(const TestWidget& widget, std::span<const UsageCase> cases) {
  for (const auto& c : cases) {
    const auto r = widget.run(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_TRUE(r.out.empty()) << joined;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << joined << "→ " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace vork::testing
