#include "HeadlessSway.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/UniqueFd.h"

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

// Everything sway sees: nothing of the caller's session (its display, bus or runtime folder).
std::vector<std::string> programEnvironment(const fs::path& runtime) {
  return {"PATH=/usr/bin:/bin",    "HOME=" + runtime.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
          "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",      "WLR_LIBINPUT_NO_DEVICES=1",
          "WLR_HEADLESS_OUTPUTS=1"};
}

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

  UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!watch || ::inotify_add_watch(watch.get(), runtime.c_str(), IN_CREATE) < 0)
    throw std::runtime_error("cannot watch sway's runtime folder");

  // Its log goes to stderr, kept for log().
  sway_.emplace(std::vector<std::string>{"/usr/bin/sway", "--config", config.string()},
                ChildOptions{.setEnv = programEnvironment(runtime),
                             .base = BaseEnvironment::cleared,
                             .output = ChildOutput::discarded,
                             .errors = ChildErrors::kept,
                             .end = ChildEnd::withThisProcess,
                             .user = ::geteuid() == 0 ? std::optional<uid_t>(kNobody) : std::nullopt});

  const auto deadline = Clock::now() + kStartLimit;
  for (;;) {
    if (auto found = listeningSockets(runtime)) {
      socket_ = found->wayland;
      ipcSocket_ = found->ipc;
      return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p[2] = {{watch.get(), POLLIN, 0}, {sway_->pidfd(), POLLIN, 0}};
    if (left <= 0ms || ::poll(p, 2, static_cast<int>(left.count())) <= 0 || (p[1].revents & POLLIN)) break;
    char events[4096];
    while (::read(watch.get(), events, sizeof events) > 0) {
    }
  }
  const std::string what = log();
  sway_->stop(SIGTERM, kStopLimit);
  throw std::runtime_error("sway did not start listening:\n" + what);
}

HeadlessSway::~HeadlessSway() { sway_->stop(SIGTERM, kStopLimit); }

std::vector<std::string> HeadlessSway::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + socket_.parent_path().string(), "WAYLAND_DISPLAY=" + socket_.filename().string()};
}

std::string HeadlessSway::log() const { return sway_->errors(); }

}  // namespace vork::testing
