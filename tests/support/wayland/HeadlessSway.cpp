#include "HeadlessSway.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vork::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// sway listens within a second; a loaded machine running two suites at once gets room.
constexpr auto kStartLimit = 20s;
constexpr auto kStopLimit = 5s;
// Who sway runs as when the tests run as root: nobody, as Debian names 65534.
constexpr uid_t kNobody = 65534;

// One output of a known size, no bar, no borders or title bars, no X server: the window under
// test covers the output exactly, so a position on the output is the same position in the window.
std::string configuration() {
  return "output * resolution " + std::to_string(HeadlessSway::kWidth) + "x" + std::to_string(HeadlessSway::kHeight) +
         " position 0 0\n"
         "default_border none\n"
         "default_floating_border none\n"
         "focus_follows_mouse no\n"
         "xwayland disable\n";
}

std::vector<std::string> programArguments(const fs::path& config) {
  std::vector<std::string> argv;
  if (::geteuid() == 0) {
    const std::string id = std::to_string(kNobody);
    argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--pdeathsig=SIGKILL"};
  }
  argv.insert(argv.end(), {"sway", "--config", config.string()});
  return argv;
}

// Everything sway sees: nothing of the caller's session (its display, bus or runtime folder).
std::vector<std::string> programEnvironment(const fs::path& runtime) {
  return {"PATH=/usr/bin:/bin",    "HOME=" + runtime.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
          "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",      "WLR_LIBINPUT_NO_DEVICES=1",
          "WLR_HEADLESS_OUTPUTS=1"};
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage for C++: the system call itself.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool isWaylandSocket(const std::string& name) { return name.starts_with("wayland-") && !name.ends_with(".lock"); }

struct Sockets {
  fs::path wayland;
  fs::path ipc;
};

// sway makes its IPC socket after its Wayland socket already listens: once the first exists,
// clients may connect to both.
std::optional<Sockets> listeningSockets(const fs::path& runtime) {
  Sockets found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(runtime, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("sway-ipc.")) found.ipc = entry.path();
    if (isWaylandSocket(name)) found.wayland = entry.path();
  }
  if (found.ipc.empty() || found.wayland.empty()) return std::nullopt;
  return found;
}

}  // namespace

bool HeadlessSway::installed() { return ::access("/usr/bin/sway", X_OK) == 0; }

HeadlessSway::HeadlessSway() {
  const fs::path runtime = dir_.path() / "runtime";
  const fs::path config = dir_.path() / "config";
  fs::create_directory(runtime);
  writeFile(config, configuration());
  // The runtime folder is sway's alone, as XDG wants it; the folder above only lets it through.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  if (::geteuid() == 0) {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                    fs::perm_options::replace);
    if (::chown(runtime.c_str(), kNobody, kNobody) != 0)
      throw std::runtime_error("cannot hand the runtime folder to sway");
  }

  UniqueFd logFile(::open((dir_.path() / "sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!logFile || !watch || ::inotify_add_watch(watch.get(), runtime.c_str(), IN_CREATE) < 0)
    throw std::runtime_error("cannot prepare sway's log or watch its runtime folder");

  std::vector<std::string> argvStrings = programArguments(config);
  std::vector<std::string> envStrings = programEnvironment(runtime);
  std::vector<char*> argv = pointers(argvStrings);
  std::vector<char*> envp = pointers(envStrings);
  const pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("sway: fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(logFile.get(), STDOUT_FILENO);
    ::dup2(logFile.get(), STDERR_FILENO);
    ::execve(argv[0][0] == '/' ? argv[0] : "/usr/bin/sway", argv.data(), envp.data());
    ::_exit(127);
  }
  pidfd_ = UniqueFd(openPidfd(pid_));

  const auto deadline = Clock::now() + kStartLimit;
  for (;;) {
    if (auto found = listeningSockets(runtime)) {
      socket_ = found->wayland;
      ipcSocket_ = found->ipc;
      return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p[2] = {{watch.get(), POLLIN, 0}, {pidfd_.get(), POLLIN, 0}};
    if (left <= 0ms || ::poll(p, 2, static_cast<int>(left.count())) <= 0 || (p[1].revents & POLLIN)) break;
    char events[4096];
    while (::read(watch.get(), events, sizeof events) > 0) {
    }
  }
  const std::string what = log();
  stop();
  throw std::runtime_error("sway did not start listening:\n" + what);
}

HeadlessSway::~HeadlessSway() { stop(); }

std::vector<std::string> HeadlessSway::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + socket_.parent_path().string(), "WAYLAND_DISPLAY=" + socket_.filename().string()};
}

std::string HeadlessSway::log() const { return readFile(dir_.path() / "sway.log"); }

void HeadlessSway::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  pollfd p{pidfd_.get(), POLLIN, 0};
  if (!pidfd_ || ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kStopLimit).count())) <= 0)
    ::kill(pid_, SIGKILL);
  ::waitpid(std::exchange(pid_, -1), nullptr, 0);
}

}  // namespace vork::testing
