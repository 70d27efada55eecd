#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/UniqueFd.h"

namespace vork::testing {

// One run of a test program, kept from outliving the program however the program ends: a killed
// process runs no destructor, so neither the daemons, displays and programs a test started nor its
// scratch folders can rely on one.
//
// The run has one folder, "vork-test-PID-START-XXXXXX" in the temporary folder (PID and START name
// the program's first process), that TMPDIR points at: every TempDir and ScratchHome of the run,
// and whatever the programs under test put in the temporary folder, lands beneath it.
//
// The first process (the one CTest started and waits for) forks a guardian, and the guardian forks
// the process that runs the tests. Both are subreapers (PR_SET_CHILD_SUBREAPER): whatever the
// tests start stays beneath the first process even when its parent goes and whether it changed
// its process group, its session or its user (a session bus that GLib autolaunched, which calls
// setsid, and the portals it starts; sway as nobody). When the tests end, or the first process
// alone is killed (kill -9, the OOM killer), the guardian kills every process left beneath it,
// reaps them, removes the run's folder and exits; the first process then ends as the tests did
// (their exit status, or their signal). When the guardian alone is killed, the first process does
// the same in its place. CTest, at a test's time limit, kills the first process and every process
// beneath it, the guardian too: all the tests started is beneath it then, and the folder is left
// to the next run's sweep.
//
// Under a debugger the tests run in the first process itself (a debugger follows the parent of a
// fork), with the run's folder but no guardian.
class GuardedRun {
 public:
  // The first thing of a test program's main, before any thread exists. Removes the folders of
  // earlier runs that have ended (sweepEndedRuns), makes this run's, and returns only in the
  // process that is to run the tests. Throws std::runtime_error when the folder cannot be made.
  static GuardedRun begin();
  GuardedRun(GuardedRun&& other) noexcept;
  GuardedRun& operator=(GuardedRun&&) = delete;
  ~GuardedRun();  // run in place: removes the folder; guarded: the guardian removes it

  const std::filesystem::path& folder() const { return folder_; }
  // Whether a guardian watches the run: not under a debugger.
  bool guarded() const { return where_ == Where::guarded; }

 private:
  enum class Where { inPlace, guarded };
  GuardedRun() = default;

  Where where_ = Where::inPlace;
  std::filesystem::path folder_;
  UniqueFd lock_;  // the folder itself, locked (flock) for as long as the run lasts
};

// "vork-test-PID-START-": the beginning of the name of a run folder whose first process is `pid`,
// started at `start` (startTimeOf).
std::string runFolderPrefix(pid_t pid, unsigned long long start);

// When the process `pid` started, in clock ticks after boot (/proc/PID/stat); nothing when there is
// no such process. A pid and its start time name one process: a pid alone may have been reused.
std::optional<unsigned long long> startTimeOf(pid_t pid);

// Removes each run folder in `temporary` that belongs to this user and whose run has ended: the
// process its name gives (pid and start time) is gone, and no process of the run holds its lock (a
// guardian does while it ends what the run left). Other entries are left alone.
void sweepEndedRuns(const std::filesystem::path& temporary);

// Every process that descends from `ancestor` at this moment, as /proc shows them.
std::vector<pid_t> descendantsOf(pid_t ancestor);

}  // namespace vork::testing
