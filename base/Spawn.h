#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/UniqueFd.h"

// Starting a child process and waiting for it: argv, changes to the environment, where its
// output goes; the child is owned (pid and pidfd) until it has ended and been reaped.
namespace vork {

enum class ProgramLookup { asGiven, onPath };       // argv[0] as a path, or looked up on $PATH
enum class BaseEnvironment { inherited, cleared };  // what `setEnv` changes
enum class ChildStream { inherited, discarded };    // a standard stream as this process has it, or /dev/null
enum class ProcessGroup { inherited, own };         // own: a group of its own, led by the child
enum class SignalMask { inherited, cleared };       // cleared: no signal blocked in the child

// A descriptor of this process that the child gets as another number (a pipe's write end as its
// descriptor 3, say, for a program told to report on 3).
struct HandedDescriptor {
  int from = -1;
  int at = -1;
};

struct SpawnSetup {
  ProgramLookup lookup = ProgramLookup::asGiven;
  BaseEnvironment base = BaseEnvironment::inherited;
  std::vector<std::string> setEnv;    // "NAME=value", each replacing NAME in the base
  std::vector<std::string> unsetEnv;  // names left out of the base
  ChildStream in = ChildStream::inherited;
  ChildStream out = ChildStream::inherited;
  ChildStream err = ChildStream::inherited;
  int inFrom = -1;  // when not -1, the child's stdin is this descriptor (say, a pipe's read end)
  int outTo = -1;   // the same for its stdout (say, a pipe's write end)
  int errTo = -1;   // and for its stderr
  ProcessGroup group = ProcessGroup::inherited;
  // A process that takes its signals through a signalfd blocks them; a program it starts must not
  // begin with them blocked, or SIGTERM would never end it.
  SignalMask mask = SignalMask::inherited;
  // Beyond the three standard streams, which are set first; each open in the child whether or not
  // it closes on exec here.
  std::vector<HandedDescriptor> handed;
};

// A started child: killed (SIGKILL) and reaped when its owner goes while it still runs.
class Child {
 public:
  Child() = default;
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_.get(); }  // readable once it has ended (-1 without one)
  explicit operator bool() const { return pid_ > 0; }
  void signal(int signal) const;
  // The wait status once it has ended (it is then reaped and this owner empty), or nothing when it
  // still runs after `limit`. Waits on the pidfd: no polling.
  std::optional<int> waitFor(std::chrono::milliseconds limit);
  // Waits as long as it takes; the wait status.
  int wait();

 private:
  friend Result<Child> spawnChild(const std::vector<std::string>& argv, const SpawnSetup& setup);
  void reset();

  pid_t pid_ = -1;
  UniqueFd pidfd_;
};

// Starts argv[0] with `argv`; the error says why it could not (posix_spawn's error).
Result<Child> spawnChild(const std::vector<std::string>& argv, const SpawnSetup& setup = {});

// The exit status, or 128 + the signal that ended it, from a wait status.
int exitCode(int waitStatus);

}  // namespace vork
