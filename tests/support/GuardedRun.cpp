#include "GuardedRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/Spawn.h"

namespace vork::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPrefix = "vork-test-";
// A killed process ends at once unless the kernel holds it (a hung file system, say); past this
// the guardian says which are left and stops waiting for them.
constexpr auto kEndLimit = 30s;

// glibc 2.36 declares the pidfd calls without C linkage for C++: the system calls themselves.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int signalPidfd(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

struct ProcessStat {
  pid_t parent = 0;
  unsigned long long start = 0;
};

// /proc/PID/stat is "PID (COMM) STATE PPID …" with the start time as its 22nd field; COMM may hold
// spaces and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessStat> readStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  ProcessStat stat;
  std::string state, skipped;
  fields >> state >> stat.parent;  // fields 3 and 4
  for (int field = 5; field < 22; ++field) fields >> skipped;
  fields >> stat.start;  // field 22
  if (!fields) return std::nullopt;
  return stat;
}

std::optional<unsigned long long> number(std::string_view text) {
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Owner {
  pid_t pid = 0;
  unsigned long long start = 0;
};

// The owner a run folder's name gives: "vork-test-PID-START-" and mkdtemp's six letters or digits.
std::optional<Owner> ownerOf(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const auto first = name.find('-');
  const auto second = name.find('-', first == std::string_view::npos ? first : first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto pid = number(name.substr(0, first));
  const auto start = number(name.substr(first + 1, second - first - 1));
  const std::string_view unique = name.substr(second + 1);
  const bool uniqueOk = unique.size() == 6 && std::all_of(unique.begin(), unique.end(), [](char c) {
                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                        });
  if (!pid || !start || !uniqueOk || *pid == 0) return std::nullopt;
  return Owner{static_cast<pid_t>(*pid), *start};
}

bool traced() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("TracerPid:")) return line.find_first_not_of("0 \t", 10) != std::string::npos;
  return false;
}

[[noreturn]] void failed(const char* what) {
  std::fprintf(stderr, "test: %s: %s\n", what, std::strerror(errno));
  ::_exit(1);
}

// Tells when a child of this process has ended: SIGCHLD, blocked and read from a signalfd.
class ChildEvents {
 public:
  ChildEvents() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) failed("cannot block SIGCHLD");
    fd_ = UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd_) failed("cannot watch for ended children");
  }
  int fd() const { return fd_.get(); }
  void drain() const {
    signalfd_siginfo info;
    while (::read(fd_.get(), &info, sizeof info) == sizeof info) {
    }
  }

 private:
  UniqueFd fd_;
};

// Waits until `fd` is readable or `deadline` passes; whether it became readable.
bool readableBefore(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

std::string describe(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return std::to_string(pid) + " (" + (name.empty() ? "?" : name) + ")";
}

// Kills every process beneath this one (a subreaper: everything the tests left is beneath it) and
// reaps what comes back to it, until it has no child left. Each round kills the whole tree at once
// through pidfds, so that a pid reused between the look in /proc and the kill is never hit; a
// process forked meanwhile comes back here when its parent dies and is killed in the next round.
// Whether all of it ended before the limit.
bool endEverythingBeneath(const ChildEvents& events) {
  const auto deadline = Clock::now() + kEndLimit;
  const pid_t self = ::getpid();
  for (;;) {
    const std::vector<pid_t> tree = descendantsOf(self);
    const std::set<pid_t> members(tree.begin(), tree.end());
    for (const pid_t pid : tree) {
      const UniqueFd pidfd(openPidfd(pid));
      const auto stat = readStat(pid);
      if (pidfd && stat && (stat->parent == self || members.contains(stat->parent))) signalPidfd(pidfd.get(), SIGKILL);
    }
    for (;;) {
      const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG | __WALL);
      if (reaped > 0) continue;
      if (reaped < 0 && errno == EINTR) continue;
      if (reaped < 0) return true;  // ECHILD: no child, so nothing beneath this process
      break;
    }
    if (!readableBefore(events.fd(), deadline)) {
      std::string left;
      for (const pid_t pid : descendantsOf(self)) left += " " + describe(pid);
      std::fprintf(stderr, "test: processes of this run still there after %llds:%s\n",
                   static_cast<long long>(kEndLimit.count()), left.c_str());
      return false;
    }
    events.drain();
  }
}

// The mount points beneath `folder`, deepest first. /proc/self/mountinfo gives each as its fifth
// field, with a space, tab, newline or backslash written as an octal escape.
std::vector<fs::path> mountsBeneath(const fs::path& folder) {
  std::error_code ec;
  const std::string root = fs::weakly_canonical(folder, ec).string() + "/";
  std::vector<fs::path> found;
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string field, point;
    for (int i = 0; i < 5 && fields >> field; ++i) point = field;
    std::string decoded;
    for (std::size_t i = 0; i < point.size(); ++i) {
      if (point[i] == '\\' && i + 3 < point.size()) {
        decoded += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        decoded += point[i];
      }
    }
    if (decoded.starts_with(root)) found.emplace_back(decoded);
  }
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
  return found;
}

// A FUSE file system whose server was killed stays mounted, and nothing beneath its mount point
// can be removed: xdg-document-portal, which a session bus that GLib autolaunched on a test's
// display starts, mounts one in the runtime folder. Each mount beneath `folder` is detached:
// umount2 where this process may (as root), fusermount3 for a user's own FUSE mount otherwise.
void detachMounts(const fs::path& folder) {
  for (const auto& point : mountsBeneath(folder)) {
    if (::umount2(point.c_str(), MNT_DETACH) == 0) continue;
    auto child = spawnChild({"fusermount3", "-u", "-z", point.string()},
                            {.lookup = ProgramLookup::onPath, .mask = SignalMask::cleared});
    if (!child || exitCode(child->wait()) != 0) std::fprintf(stderr, "test: cannot unmount %s\n", point.c_str());
  }
}

void removeFolder(const fs::path& folder) {
  detachMounts(folder);
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) std::fprintf(stderr, "test: cannot remove %s: %s\n", folder.c_str(), ec.message().c_str());
}

// Ends this process the way the tests' process ended: the same exit status, or the same signal.
[[noreturn]] void endAs(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // The tests' process left its own core, if the system keeps them; this one would be of no use.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The guardian: waits for the tests' process to end, or for the first process to go (its end of
// `firstAlive` closes), then ends everything left beneath it, removes the run's folder and hands
// the tests' wait status to the first process.
[[noreturn]] void guard(pid_t tests, UniqueFd firstAlive, UniqueFd statusOut, const fs::path& folder) {
  // A terminal's Ctrl-C (or `timeout`'s SIGTERM) reaches the whole process group: the tests end by
  // it, and the guardian stays to clean up after them. It starts nothing that could inherit these.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal, SIG_IGN);
  const ChildEvents events;
  std::optional<int> testsStatus;
  for (;;) {
    int status = 0;
    pid_t reaped = 0;
    // Anything but the tests' process is a process they left that came here and ended: only reaped.
    while ((reaped = ::waitpid(-1, &status, WNOHANG | __WALL)) > 0)
      if (reaped == tests) testsStatus = status;
    if (testsStatus) break;
    pollfd p[2] = {{firstAlive.get(), POLLIN, 0}, {events.fd(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) failed("the guardian cannot wait");
    // The first process never writes: readable means it is gone (CTest's time limit, a kill).
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ::kill(tests, SIGKILL);  // not reaped yet, so the pid is still the tests' process
      break;
    }
    events.drain();
  }
  endEverythingBeneath(events);
  removeFolder(folder);
  // The first process may be gone as well (killed as the tests ended): then nobody is told.
  if (const int status = testsStatus.value_or(0); testsStatus && ::write(statusOut.get(), &status, sizeof status) < 0) {
  }
  ::_exit(0);
}

// The first process: waits for the guardian's report, then ends as the tests did. When the
// guardian is gone without one (killed), the tests' process died with it (PR_SET_PDEATHSIG) and
// what they left came here: this process ends it and removes the folder in the guardian's place.
[[noreturn]] void waitAsFirst(pid_t guardian, UniqueFd statusIn, const fs::path& folder) {
  int status = 0;
  ssize_t got = 0;
  do got = ::read(statusIn.get(), &status, sizeof status);
  while (got < 0 && errno == EINTR);
  int guardianStatus = 0;
  while (::waitpid(guardian, &guardianStatus, 0) < 0 && errno == EINTR) {
  }
  if (got == sizeof status) endAs(status);
  std::fprintf(stderr, "test: the guardian of this run ended before the tests (wait status %d); ending what is left\n",
               guardianStatus);
  const ChildEvents events;
  endEverythingBeneath(events);
  removeFolder(folder);
  ::_exit(1);
}

}  // namespace

std::string runFolderPrefix(pid_t pid, unsigned long long start) {
  return std::string(kPrefix) + std::to_string(pid) + "-" + std::to_string(start) + "-";
}

std::optional<unsigned long long> startTimeOf(pid_t pid) {
  const auto stat = readStat(pid);
  if (!stat) return std::nullopt;
  return stat->start;
}

void sweepEndedRuns(const fs::path& temporary) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(temporary, ec)) {
    const auto owner = ownerOf(entry.path().filename().string());
    if (!owner) continue;
    // Its run goes on (the folder may not be locked yet: it is made first).
    if (startTimeOf(owner->pid) == owner->start) continue;
    const UniqueFd folder(::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    // Held: a guardian still ends what its run left, and removes the folder itself.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    removeFolder(entry.path());
  }
}

std::vector<pid_t> descendantsOf(pid_t ancestor) {
  std::multimap<pid_t, pid_t> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto pid = number(entry.path().filename().string());
    if (!pid) continue;
    if (const auto stat = readStat(static_cast<pid_t>(*pid))) children.emplace(stat->parent, static_cast<pid_t>(*pid));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> next{ancestor};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    const auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      found.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return found;
}

GuardedRun GuardedRun::begin() {
  const fs::path temporary = fs::temp_directory_path();
  sweepEndedRuns(temporary);
  // A caller that ignores SIGCHLD would hand that on, and nothing here could wait for a child.
  ::signal(SIGCHLD, SIG_DFL);

  const pid_t first = ::getpid();
  const auto start = startTimeOf(first);
  if (!start) throw std::runtime_error("cannot read this process's start time from /proc");
  std::string pattern = (temporary / (runFolderPrefix(first, *start) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + temporary.string());
  GuardedRun run;
  run.folder_ = pattern;
  run.lock_ = UniqueFd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!run.lock_ || ::flock(run.lock_.get(), LOCK_EX) != 0)
    throw std::runtime_error("cannot lock " + pattern + ": " + std::strerror(errno));
  // Others may pass through (not list): sway runs as nobody under root and needs its folder beneath.
  ::chmod(pattern.c_str(), 0711);
  if (::setenv("TMPDIR", pattern.c_str(), 1) != 0) throw std::runtime_error("cannot set TMPDIR");
  if (traced()) return run;

  // Two pipes: one that only the first process holds open, one for the tests' wait status.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the guardian's pipe");
  UniqueFd aliveIn(ends[0]), aliveOut(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the guardian's pipe");
  UniqueFd statusIn(ends[0]), statusOut(ends[1]);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t guardian = ::fork();
  if (guardian < 0) throw std::runtime_error("cannot fork the guardian");
  if (guardian > 0) {
    aliveIn.close();
    statusOut.close();
    // aliveOut stays open, and only here, for as long as this process lives.
    waitAsFirst(guardian, std::move(statusIn), run.folder_);
  }

  aliveOut.close();
  statusIn.close();
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t self = ::getpid();
  const pid_t tests = ::fork();
  if (tests < 0) failed("cannot fork the tests' process");
  if (tests > 0) guard(tests, std::move(aliveIn), std::move(statusOut), run.folder_);

  // The tests' process dies with the guardian, so that the first process can take its place.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != self) ::_exit(1);
  aliveIn.close();
  statusOut.close();
  run.where_ = Where::guarded;
  return run;
}

GuardedRun::GuardedRun(GuardedRun&& other) noexcept
    : where_(other.where_), folder_(std::exchange(other.folder_, {})), lock_(std::move(other.lock_)) {}

GuardedRun::~GuardedRun() {
  if (where_ == Where::inPlace && !folder_.empty()) removeFolder(folder_);
}

}  // namespace vork::testing
