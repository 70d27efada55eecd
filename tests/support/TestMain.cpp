// The main of every test program. Before any test runs the process leaves the session it was
// started from: a person running the suite on a desktop has a session bus, a display, a Wayland
// compositor and a runtime folder in the environment, and no test may reach any of them. The
// process gets a home and a runtime folder of its own instead, for its whole life: WebKit, for
// one, keeps paths under the runtime folder until the process ends. A test that needs a display
// or a bus starts one (Xvfb, PrivateBus).
//
// Before even that, the run is guarded (GuardedRun): whatever the tests start ends with the
// program however it ends, and its scratch folders, all beneath one folder of the run, go with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "GuardedRun.h"
#include "ScratchHome.h"

namespace {

// What leads to the desktop session the suite was started from.
constexpr const char* kSessionVariables[] = {
    "DBUS_SESSION_BUS_ADDRESS",
    "DBUS_STARTER_ADDRESS",
    "DBUS_STARTER_BUS_TYPE",
    "DISPLAY",
    "XAUTHORITY",
    "WAYLAND_DISPLAY",
    "WAYLAND_SOCKET",
    "SWAYSOCK",
    "I3SOCK",
    "HYPRLAND_INSTANCE_SIGNATURE",
    "NOTIFY_SOCKET",
    "SESSION_MANAGER",
    "XDG_SESSION_TYPE",
    "XDG_SESSION_DESKTOP",
    "XDG_CURRENT_DESKTOP",
    "DESKTOP_SESSION",
};

// A death test's child that GoogleTest started anew ("threadsafe" style) runs this main too, with
// its parent's environment, and ends without unwinding (exit, abort). It is no run of its own: it
// runs beneath its parent's guardian, and its scratch folders go beneath the parent's run folder
// (TMPDIR), which that guardian removes.
bool isDeathTestChild(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (isDeathTestChild(argc, argv)) {
    ::testing::InitGoogleTest(&argc, argv);
    for (const char* name : kSessionVariables) ::unsetenv(name);
    return RUN_ALL_TESTS();
  }
  try {
    // First of all, while this process has one thread: it forks, and only the tests' process
    // comes back.
    const auto run = vork::testing::GuardedRun::begin();
    ::testing::InitGoogleTest(&argc, argv);
    for (const char* name : kSessionVariables) ::unsetenv(name);
    const vork::testing::ScratchHome home;
    home.applyToThisProcess();
    ::setenv("XDG_RUNTIME_DIR", home.runtimeDir().c_str(), 1);
    return RUN_ALL_TESTS();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test: %s\n", e.what());
    return 1;
  }
}
