#pragma once

#include <span>
#include <string>
#include <vector>

#include "RefusedPort.h"
#include "ScratchHome.h"
#include "Subprocess.h"
#include "UsageErrors.h"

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

// Usage errors of the widget's command line (see UsageErrors.h), run in the test host.
inline void expectUsageErrors(const TestWidget& widget, std::span<const UsageCase> cases, ProcessOptions options = {}) {
  expectUsageErrors([&](const std::vector<std::string>& args) { return widget.run(args, options); }, cases);
}

}  // namespace vork::testing
