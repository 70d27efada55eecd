// A test program leaves nothing behind however it ends: not the processes its tests started, not
// its scratch folders; and it still ends as its tests ended, for CTest to see.

#include "GuardedRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "base/UniqueFd.h"

namespace vork::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kHelper = VORK_GUARDED_RUN_HELPER;

// The helper starts a bus and a display before it speaks: room for a loaded machine.
constexpr auto kStartLimit = 60s;
// The guardian gives killed processes 30 s before it gives up on them; this waits a little longer.
constexpr auto kEndLimit = 45s;

int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::string nameOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// A pid that no process has any more: a child's, once it has ended and been reaped.
pid_t endedPid() {
  ChildProcess child({"/bin/true"}, {.output = ChildOutput::discarded});
  const pid_t pid = child.pid();
  EXPECT_EQ(child.exitWithin(10s), 0);
  return pid;
}

std::vector<fs::path> runFoldersOf(pid_t pid) {
  std::vector<fs::path> found;
  const std::string prefix = "vork-test-" + std::to_string(pid) + "-";
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

struct Running {
  pid_t tests = 0, bus = 0, display = 0, child = 0;
  fs::path folder;
};

// "running tests=… bus=… display=… child=… folder=…", as the helper's case says it.
std::optional<Running> parseRunning(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  Running r;
  in >> word;
  if (word != "running") return std::nullopt;
  while (in >> word) {
    const auto eq = word.find('=');
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "folder") r.folder = value;
    if (key == "tests") r.tests = std::stoi(value);
    if (key == "bus") r.bus = std::stoi(value);
    if (key == "display") r.display = std::stoi(value);
    if (key == "child") r.child = std::stoi(value);
  }
  return r;
}

struct Watched {
  pid_t pid;
  std::string name;
  UniqueFd pidfd;
};

// Waits for every watched process to end (its pidfd turns readable); the ones still there at the
// deadline, "PID (NAME)".
std::vector<std::string> stillRunningAfter(std::vector<Watched>& watched, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!watched.empty()) {
    std::vector<pollfd> fds;
    for (const auto& w : watched) fds.push_back({w.pidfd.get(), POLLIN, 0});
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms || ::poll(fds.data(), fds.size(), static_cast<int>(left.count())) == 0) break;
    for (std::size_t i = fds.size(); i-- > 0;)
      if (fds[i].revents & POLLIN) watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<std::string> left;
  for (const auto& w : watched) left.push_back(std::to_string(w.pid) + " (" + w.name + ")");
  return left;
}

// The helper in the middle of its case with a bus, a display and a child, and every process
// beneath it, each held by a pidfd: its guardian, its tests' process and all they started (the
// display's own bus too).
struct WaitingHelper {
  ChildProcess first{{kHelper, "--gtest_filter=Helper.WaitsToBeKilled"}, ChildOptions{}};
  Running running;
  std::vector<Watched> beneath;
};

void startWaitingHelper(WaitingHelper& helper) {
  for (;;) {
    const auto line = helper.first.nextLine(kStartLimit);
    ASSERT_TRUE(line) << "the helper never said that its bus, display and child run";
    if (const auto running = parseRunning(*line)) {
      helper.running = *running;
      break;
    }
  }
  const pid_t first = helper.first.pid();
  for (const pid_t pid : descendantsOf(first)) {
    UniqueFd pidfd(openPidfd(pid));
    if (pidfd) helper.beneath.push_back({pid, nameOf(pid), std::move(pidfd)});
  }
  const Running& r = helper.running;
  for (const pid_t pid : {r.tests, r.bus, r.display, r.child})
    EXPECT_TRUE(
        std::any_of(helper.beneath.begin(), helper.beneath.end(), [pid](const Watched& w) { return w.pid == pid; }))
        << pid << " (" << nameOf(pid) << ") is not beneath the helper";
  const auto start = startTimeOf(first);
  ASSERT_TRUE(start);
  EXPECT_TRUE(r.folder.filename().string().starts_with(runFolderPrefix(first, *start))) << r.folder;
  EXPECT_TRUE(fs::is_directory(r.folder)) << r.folder;
}

// What a `kill -9`, the OOM killer or a runner that ends only the test's process does: the
// guardian ends everything else and removes the folder.
TEST(GuardedRun, AKilledProgramLeavesNoProcessAndNoFolder) {
  WaitingHelper helper;
  ASSERT_NO_FATAL_FAILURE(startWaitingHelper(helper));

  EXPECT_EQ(helper.first.stop(SIGKILL), 128 + SIGKILL);

  const auto left = stillRunningAfter(helper.beneath, kEndLimit);
  EXPECT_TRUE(left.empty()) << "still running: " << ::testing::PrintToString(left);
  EXPECT_FALSE(fs::exists(helper.running.folder)) << helper.running.folder;
}

// What CTest does at a test's time limit (kwsys's process kill): it stops the test's process, kills
// every process beneath it, deepest first, and then the process itself; the guardian goes too.
// Everything the tests started is still beneath, however it detached, so all of it ends; the
// folder is left to the next run.
TEST(GuardedRun, AProgramKilledWithAllBeneathItLeavesItsFolderToTheNextRun) {
  WaitingHelper helper;
  ASSERT_NO_FATAL_FAILURE(startWaitingHelper(helper));

  const pid_t first = helper.first.pid();
  ::kill(first, SIGSTOP);
  const auto tree = descendantsOf(first);  // each after its parent
  for (const pid_t pid : tree) ::kill(pid, SIGSTOP);
  for (auto pid = tree.rbegin(); pid != tree.rend(); ++pid) ::kill(*pid, SIGKILL);
  EXPECT_EQ(helper.first.stop(SIGKILL), 128 + SIGKILL);
  const auto left = stillRunningAfter(helper.beneath, kEndLimit);
  ASSERT_TRUE(left.empty()) << "still running: " << ::testing::PrintToString(left);
  EXPECT_TRUE(fs::exists(helper.running.folder)) << "nobody was left to remove it";

  ChildProcess next({kHelper, "--gtest_filter=Helper.Passes"}, {.output = ChildOutput::discarded});
  const pid_t pid = next.pid();
  EXPECT_EQ(next.exitWithin(kStartLimit), 0);

  EXPECT_FALSE(fs::exists(helper.running.folder)) << helper.running.folder;
  EXPECT_TRUE(runFoldersOf(pid).empty()) << "the next run's own folder is gone at its end too";
}

TEST(GuardedRun, TheProgramEndsAsItsTestsEnd) {
  const struct {
    const char* test;
    int exitCode;  // -1: it ends by a signal
    int signal;
  } cases[] = {
      {"Helper.Passes", 0, 0},
      {"Helper.Fails", 1, 0},             // GoogleTest's status for a failed test
      {"Helper.ExitsWithAStatus", 3, 0},  // a test that calls exit
      {"Helper.EndsByASignal", -1, SIGTERM},
  };
  for (const auto& c : cases) {
    const auto result = runProcess({kHelper, std::string("--gtest_filter=") + c.test});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.test << "\n" << result.err;
    EXPECT_EQ(result.signal, c.signal) << c.test;
  }
}

TEST(GuardedRun, ASweepRemovesOnlyFoldersWhoseRunHasEnded) {
  const TempDir temporary;
  const pid_t self = ::getpid();
  const auto start = startTimeOf(self);
  ASSERT_TRUE(start);
  const pid_t ended = endedPid();
  enum class Kind { folder, lockedFolder, file };
  const struct {
    std::string name;
    Kind kind;
    bool removed;
  } cases[] = {
      // Its first process is gone and nothing holds its lock: the run was killed.
      {runFolderPrefix(ended, 1) + "Aa0001", Kind::folder, true},
      // Its pid runs another process now (this one, started at another time).
      {runFolderPrefix(self, *start + 1) + "Aa0002", Kind::folder, true},
      // Its first process runs: between making the folder and locking it, say.
      {runFolderPrefix(self, *start) + "Aa0003", Kind::folder, false},
      // Its guardian still ends what the run left, holding the lock.
      {runFolderPrefix(ended, 1) + "Aa0004", Kind::lockedFolder, false},
      // Not run folders: a TempDir of a run in place, a name mkdtemp never makes, a file.
      {"vork-test-Aa0005", Kind::folder, false},
      {runFolderPrefix(ended, 1) + "Aa06", Kind::folder, false},
      {runFolderPrefix(ended, 1) + "Aa0007", Kind::file, false},
  };
  std::vector<UniqueFd> locks;
  for (const auto& c : cases) {
    const fs::path path = temporary.path() / c.name;
    switch (c.kind) {
      case Kind::file:
        writeFile(path, "x");
        break;
      case Kind::lockedFolder:
        fs::create_directories(path / "inside");
        locks.emplace_back(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(locks.back().get(), LOCK_EX), 0);
        break;
      case Kind::folder:
        fs::create_directories(path / "inside");
        break;
    }
  }

  sweepEndedRuns(temporary.path());

  for (const auto& c : cases) EXPECT_EQ(!fs::exists(temporary.path() / c.name), c.removed) << c.name;
}

// A FUSE file system whose server was killed (xdg-document-portal's, in a runtime folder) stays
// mounted and keeps everything above it from being removed. Any mount stands in for it here.
TEST(GuardedRun, ASweepDetachesWhatIsMountedInAFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system here takes root";
  const TempDir temporary;
  const fs::path ended = temporary.path() / (runFolderPrefix(endedPid(), 1) + "Mount1");
  const fs::path point = ended / "home" / "runtime" / "doc";
  fs::create_directories(point);
  ASSERT_EQ(::mount("none", point.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);

  sweepEndedRuns(temporary.path());

  EXPECT_FALSE(fs::exists(ended)) << ended;
  EXPECT_EQ(readFile("/proc/self/mountinfo").find(point.string()), std::string::npos) << "still mounted";
}

}  // namespace
}  // namespace vork::testing
