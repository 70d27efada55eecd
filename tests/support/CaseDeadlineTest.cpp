// A case that overruns its deadline fails the program by its name and the wait it was in, long
// before CTest's limit for the program, and the program still leaves nothing behind.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GuardedRun.h"
#include "Subprocess.h"
#include "base/UniqueFd.h"

namespace vork::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kHelper = VORK_GUARDED_RUN_HELPER;

// The helper's case gets 2 s; these bound the test's own waits, with room for a loaded machine.
constexpr auto kStartLimit = 60s;
constexpr auto kEndLimit = 60s;

int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// "running tests=… child=… folder=…": the folder, as the helper's case says it.
fs::path folderIn(const std::string& line) {
  std::istringstream in(line);
  for (std::string word; in >> word;)
    if (word.starts_with("folder=")) return word.substr(7);
  return {};
}

TEST(CaseDeadline, AnOverrunningCaseEndsTheProgramNamingItsWait) {
  ChildProcess helper({kHelper, "--gtest_filter=Helper.WaitsOnSomethingNamed"},
                      {.setEnv = {"VORK_TEST_CASE_LIMIT=2"}, .errors = ChildErrors::kept});
  std::string line;
  while (!line.starts_with("running ")) {
    const auto next = helper.nextLine(kStartLimit);
    ASSERT_TRUE(next) << "the helper's case never said that it runs\n" << helper.errors();
    line = *next;
  }
  const fs::path folder = folderIn(line);
  EXPECT_TRUE(fs::is_directory(folder)) << line;
  // Everything beneath the helper now (its guardian, its tests, their child), each held by a pidfd.
  std::vector<UniqueFd> beneath;
  for (const pid_t pid : descendantsOf(helper.pid())) beneath.emplace_back(openPidfd(pid));
  EXPECT_GE(beneath.size(), 3u);

  const auto status = helper.exitWithin(kEndLimit);
  ASSERT_TRUE(status) << "the deadline did not end the helper\n" << helper.errors();
  EXPECT_NE(*status, 0);
  const std::string err = helper.errors();
  EXPECT_NE(err.find("[ TIMEOUT  ] Helper.WaitsOnSomethingNamed still running after "), std::string::npos) << err;
  EXPECT_NE(err.find("waiting for: a signal that nothing sends"), std::string::npos) << err;
  // The guardian ended and reaped all of it, and removed the folder, before the helper exited.
  for (const auto& pidfd : beneath) {
    pollfd p{pidfd.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1) << "a process of the helper's run is still there";
  }
  EXPECT_FALSE(fs::exists(folder)) << folder;
}

TEST(CaseDeadline, ALimitThatIsNoNumberOfSecondsIsRefused) {
  const char* const values[] = {"", "2s", "-1", "1.5"};
  for (const char* value : values) {
    const auto result = runProcess({kHelper, "--gtest_filter=Helper.Passes"},
                                   {.setEnv = {std::string("VORK_TEST_CASE_LIMIT=") + value}});
    EXPECT_EQ(result.exitCode, 1) << value;
    EXPECT_NE(result.err.find("VORK_TEST_CASE_LIMIT must be a number of seconds"), std::string::npos) << value << "\n"
                                                                                                      << result.err;
  }
}

}  // namespace
}  // namespace vork::testing
