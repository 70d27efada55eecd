/*
 * Prepares a child's environment, descriptors and signal settings in this process, starts it with
 * one posix_spawn call and puts the pid into a Child that must reap it. In the child the file
 * actions run in the order they were added, so later ones build on earlier ones. A positive pid_
 * marks ownership: reaping or moving away sets it to -1, and an empty Child signals nobody and
 * waits for nothing.
 */
#include "base/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/ProcessState.h"

extern char** environ;

namespace vork {
namespace {

// "PATH=/bin" gives "PATH"; an entry without '=' is taken whole.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> environmentFor(const SpawnSetup& setup) {
  std::vector<std::string> env;
  if (setup.base == BaseEnvironment::inherited)
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
  const auto drop = [&env](const std::string& name) {
    std::erase_if(env, [&name](const std::string& e) { return nameOf(e) == name; });
  };
  for (const auto& name : setup.unsetEnv) drop(name);
  // Runs after the removals, so a name both unset and set ends up set. Of two entries for one name
  // the later wins, since each drops what came before it.
  for (const auto& kv : setup.setEnv) {
    drop(nameOf(kv));
    env.push_back(kv);
  }
  return env;
}

// The posix_spawn attributes and file actions, released however the start ends.
struct SpawnPlan {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  SpawnPlan() {
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
  }
  // A copy would destroy the same actions and attributes twice.
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;
};

void discard(posix_spawn_file_actions_t& files, int fd, ChildStream how) {
  if (how == ChildStream::discarded)
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
}

}  // namespace

Result<Child> spawnChild(const std::vector<std::string>& argv, const SpawnSetup& setup) {
  if (argv.empty()) fatal("a child process without a program");
  std::vector<std::string> env = environmentFor(setup);
  // These arrays only point into argv and env, so both must stay unchanged until the spawn call
  // returns. Each array ends with a null pointer, as exec expects.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  SpawnPlan plan;
  // The discards come first, so a descriptor given for the same stream replaces /dev/null. With
  // outTo 5 and errTo 1, descriptor 1 is already the copy of 5 when it is copied to 2, and both
  // streams go to one place.
  discard(plan.files, 0, setup.in);
  discard(plan.files, 1, setup.out);
  discard(plan.files, 2, setup.err);
  if (setup.inFrom != -1) posix_spawn_file_actions_adddup2(&plan.files, setup.inFrom, 0);
  if (setup.outTo != -1) posix_spawn_file_actions_adddup2(&plan.files, setup.outTo, 1);
  if (setup.errTo != -1) posix_spawn_file_actions_adddup2(&plan.files, setup.errTo, 2);
  // dup2 leaves the copy open on exec; onto its own number it clears close-on-exec instead
  // (POSIX.1-2024, glibc since 2.29).
  for (const HandedDescriptor& h : setup.handed) posix_spawn_file_actions_adddup2(&plan.files, h.from, h.at);
  // posix_spawn ignores an attribute whose flag is not set, so each setting below needs both.
  int flags = 0;
  if (setup.mask == SignalMask::cleared) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&plan.attr, &none);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  if (setup.group == ProcessGroup::own) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // 0 makes the child's own pid the number of its new group.
    posix_spawnattr_setpgroup(&plan.attr, 0);
  }
  posix_spawnattr_setflags(&plan.attr, static_cast<short>(flags));
  pid_t pid = -1;
  const int rc = setup.lookup == ProgramLookup::onPath
                     ? posix_spawnp(&pid, args[0], &plan.files, &plan.attr, args.data(), envp.data())
                     : posix_spawn(&pid, args[0], &plan.files, &plan.attr, args.data(), envp.data());
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) return fail(Error::system("cannot start " + argv.at(0), rc));
  Child child;
  child.pid_ = pid;
  // A pidfd becomes readable when the process ends; without one (a kernel without the call) the
  // child is still waited for by its pid.
  child.pidfd_ = openPidfd(pid).value_or(UniqueFd());
  return child;
}

// The source is left with -1, so its destructor does not kill the child that has moved.
Child::Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)), pidfd_(std::move(o.pidfd_)) {}

Child& Child::operator=(Child&& o) noexcept {
  // Moving onto itself must change nothing: reset would kill the very child to be kept.
  if (this != &o) {
    reset();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::move(o.pidfd_);
  }
  return *this;
}

Child::~Child() { reset(); }

void Child::reset() {
  // kill reads 0 as the caller's own group and -1 as every process it may signal, so an empty
  // owner must stop here.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Even a killed child stays a zombie until it is waited for.
  wait();
}

void Child::signal(int s) const {
  if (pid_ > 0) ::kill(pid_, s);
}

std::optional<int> Child::waitFor(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  if (pidfd_) {
    pollfd p{pidfd_.get(), POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return std::nullopt;
  }
  // Without a pidfd (a kernel without the call) waitpid tells whether it has ended.
  int status = 0;
  pid_t reaped = 0;
  // A readable pidfd means the child has ended, so waitpid has its status ready. Without one,
  // WNOHANG returns 0 for a child still running, which the test below turns into nothing.
  do reaped = ::waitpid(pid_, &status, pidfd_ ? 0 : WNOHANG);
  while (reaped < 0 && errno == EINTR);
  if (reaped != pid_) return std::nullopt;
  // Once reaped, the pid may be given to another process, so it is forgotten before anyone can
  // signal it.
  pid_ = -1;
  pidfd_ = UniqueFd();
  return status;
}

int Child::wait() {
  int status = 0;
  if (pid_ <= 0) return status;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  pidfd_ = UniqueFd();
  return status;
}

// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137, as shells report it.
int exitCode(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

}  // namespace vork
