// A test program that GuardedRunTest runs, one case at a time (--gtest_filter), never run by CTest
// itself: its cases end each way a test program can end, and one starts a bus, a display and a
// child and then waits to be killed; another waits on something named that never comes, for the
// case's deadline (CaseDeadlineTest).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ChildProcess.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"
#include "Xvfb.h"

namespace vork::testing {
namespace {

using namespace std::chrono_literals;

// The test that starts the case kills it as soon as it has read its line; this is only so that a
// broken test never leaves it waiting for good.
constexpr auto kKillLimit = 120s;

TEST(Helper, Passes) {}

TEST(Helper, Fails) { FAIL() << "as the case is meant to"; }

TEST(Helper, ExitsWithAStatus) { std::exit(3); }

// SIGTERM rather than a crash: no core file is left anywhere.
TEST(Helper, EndsByASignal) { ::raise(SIGTERM); }

// One line on stdout says what runs; then the case waits to be killed.
TEST(Helper, WaitsToBeKilled) {
  const PrivateBus bus;
  const Xvfb display;
  const ChildProcess child({"/usr/bin/tail", "-f", "/dev/null"}, {.output = ChildOutput::discarded});
  const char* folder = std::getenv("TMPDIR");
  std::printf("running tests=%d bus=%d display=%d child=%d folder=%s\n", ::getpid(), bus.pid(), display.pid(),
              child.pid(), folder ? folder : "");
  std::fflush(stdout);
  ::poll(nullptr, 0, static_cast<int>(std::chrono::milliseconds(kKillLimit).count()));
  FAIL() << "nobody killed this case within " << kKillLimit.count() << " s";
}

// One line on stdout says what runs; then the case waits on the main loop for what never comes,
// until its deadline (VORK_TEST_CASE_LIMIT) ends the program.
TEST(Helper, WaitsOnSomethingNamed) {
  const ChildProcess child({"/usr/bin/tail", "-f", "/dev/null"}, {.output = ChildOutput::discarded});
  const char* folder = std::getenv("TMPDIR");
  std::printf("running tests=%d child=%d folder=%s\n", ::getpid(), child.pid(), folder ? folder : "");
  std::fflush(stdout);
  runMainLoopUntil([] { return false; }, kKillLimit, "a signal that nothing sends");
  FAIL() << "no deadline ended this case within " << kKillLimit.count() << " s";
}

}  // namespace
}  // namespace vork::testing
