#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/UniqueFd.h"

namespace vork::testing {

// One run of a test program, kept from outliving the program however the program ends: CTest
// kills a test at its time limit with SIGKILL, and a killed process runs no destructor, so neither
// the daemons, displays and programs a test started nor its scratch folders could rely on one.
//
// The run has one folder, "vork-test-PID-START-XXXXXX" in the temporary folder (PID and START name
// the program's first process), that TMPDIR points at: every TempDir and ScratchHome of the run,
// and whatever the programs under test put in the temporary folder, lands beneath it.
//
// The first process (the one CTest started and waits for) forks a guardian, and the guardian forks
// the process that runs the tests. Both are subreapers (PR_SET_CHILD_SUBREAPER): whatever the
// tests start and leave behind stays their descendant, whether it changed its process group, its
// session or its user (sway as nobody, a panel's module commands, WebKit's sandboxed processes),
// so the guardian can end all of it. When the tests end, or the first process is killed, the
// guardian kills every process left beneath it, reaps them, removes the run's folder and exits;
// the first process then ends as the tests did (their exit status, or their signal). When the
// guardian itself is killed, the first process does the same in its place.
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
