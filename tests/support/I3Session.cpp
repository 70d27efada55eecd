#include "I3Session.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "TempDir.h"
#include "XProbe.h"

namespace vork::testing {
namespace {

using namespace std::chrono_literals;

// i3 and its bar start within a second; a loaded machine running suites side by side gets room.
constexpr auto kStartLimit = 20s;

// One bar along the top with the tray (on the only output: Xvfb's is not marked primary, and i3bar
// then shows the tray on the first), and no status line: nothing else the test would have to wait
// for. The first line keeps i3 from taking the file for an old one and offering to convert it.
constexpr const char* kConfig = R"(# i3 config file (v4)
font pango:DejaVu Sans 10
ipc-socket IPC_SOCKET
bar {
    position top
}
)";

}  // namespace

bool I3Session::installed() { return ::access("/usr/bin/i3", X_OK) == 0 && ::access("/usr/bin/i3bar", X_OK) == 0; }

I3Session::I3Session() : ownX_(std::in_place), x_(&*ownX_) { start(); }

I3Session::I3Session(const Xvfb& on) : x_(&on) { start(); }

void I3Session::start() {
  std::string config = kConfig;
  config.replace(config.find("IPC_SOCKET"), 10, ipcSocket().string());
  const auto file = home_.path() / "i3.config";
  writeFile(file, config);

  wm_.emplace(std::vector<std::string>{"/usr/bin/i3", "-c", file.string()}, options());
  const XProbe probe(display());
  const auto fail = [&](const char* what) {
    std::string message = std::string(what) + " did not start";
    if (const auto status = wm_->exitWithin(0ms)) message += " (i3 ended with status " + std::to_string(*status) + ")";
    throw std::runtime_error(message + ":\n" + wm_->errors());
  };
  if (!probe.waitFor([&] { return !probe.property(probe.root(), "_NET_SUPPORTING_WM_CHECK", XItems::window).empty(); },
                     kNoXWindow, kStartLimit) ||
      !probe.mapManagedWindow("i3 manages windows", {0, 0}, kStartLimit))
    fail("i3");
  if (!probe.waitFor([&] { return probe.selectionOwner("_NET_SYSTEM_TRAY_S0") != kNoXWindow; }, kNoXWindow,
                     kStartLimit))
    fail("i3bar's tray");
}

I3Session::~I3Session() {
  // i3 ends the bar it started as it goes.
  if (wm_) wm_->stop(SIGTERM);
}

std::vector<std::string> I3Session::environment() const {
  std::vector<std::string> env = home_.environment();
  for (const auto& kv : x_->environment()) env.push_back(kv);
  return env;
}

std::filesystem::path I3Session::ipcSocket() const { return home_.runtimeDir() / "i3-ipc.sock"; }

ChildOptions I3Session::options() const {
  std::vector<std::string> env = environment();
  // GTK 3's accessibility bridge would look for an accessibility bus that nothing here serves.
  env.insert(env.end(), {"NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory", "GIO_USE_VFS=local"});
  return {.setEnv = env,
          .unsetEnv = {"SESSION_MANAGER", "WAYLAND_DISPLAY", "I3SOCK"},
          .output = ChildOutput::discarded,
          .errors = ChildErrors::kept};
}

}  // namespace vork::testing
