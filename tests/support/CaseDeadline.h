#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vork::testing {

// A deadline for each case of a test program, for the programs whose cases share one CTest entry
// (ONE_PROCESS): CTest would kill such a program at the entry's time limit and tell nothing of
// which case hung. A case still running at the limit ends the program with a failing status and
// one line on stderr:
//
//   [ TIMEOUT  ] Shell.KeysReloadAndGoHome still running after 60.0 s (the limit for one case:
//   60 s); it was waiting for: the shell's settle 3 of 7 (settled last on http://127.0.0.1:40123/)
//
// (one line in truth), what the case was waiting for being what its wait named (Awaiting). The
// program ends by _exit from the deadline's thread: its guardian (GuardedRun) then ends whatever
// the tests started and removes the run's folder, as for any end of the tests' process. The set-up
// and tear-down of the global test environments (a display, GTK) have the same limit.
//
// A thread of its own sleeps on a condition variable until the running case's deadline or the
// next start or end of a case: nothing ticks.
class CaseDeadline : public ::testing::EmptyTestEventListener {
 public:
  explicit CaseDeadline(std::chrono::seconds limit);
  ~CaseDeadline() override;
  CaseDeadline(const CaseDeadline&) = delete;
  CaseDeadline& operator=(const CaseDeadline&) = delete;

  void OnEnvironmentsSetUpStart(const ::testing::UnitTest&) override;
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest&) override;
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo&) override;
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override;
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest&) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Running {
    std::string name;
    Clock::time_point start;
  };
  void arm(std::string name);
  void disarm();
  void watch();
  [[noreturn]] void expire(const Running& running) const;

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Running> running_;
  bool ending_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

// The limit of one case in this program, in whole seconds: VORK_TEST_CASE_LIMIT when set (0 for
// none), `fallback` otherwise; nothing when there is none. Throws std::runtime_error when the
// variable holds anything but a number of seconds.
std::optional<std::chrono::seconds> caseLimit(std::chrono::seconds fallback);

}  // namespace vork::testing
