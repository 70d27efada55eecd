// The main of every test program. Before any test runs the process leaves the session it was
// started from: a person running the suite on a desktop has a session bus, a display, a Wayland
// compositor and a runtime folder in the environment, and no test may reach any of them. The
// process gets a home and a runtime folder of its own instead, for its whole life: WebKit, for
// one, keeps paths under the runtime folder until the process ends. A test that needs a display
// or a bus starts one (Xvfb, PrivateBus).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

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
// its parent's environment, and ends without unwinding (exit, abort): its scratch folders go
// beneath the parent's home, which the parent removes.
bool isDeathTestChild(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool deathTestChild = isDeathTestChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  for (const char* name : kSessionVariables) ::unsetenv(name);
  if (deathTestChild) {
    if (const char* home = std::getenv("HOME")) {
      const std::string tmp = std::string(home) + "/tmp";
      ::mkdir(tmp.c_str(), 0700);
      ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    return RUN_ALL_TESTS();
  }
  try {
    const vork::testing::ScratchHome home;
    home.applyToThisProcess();
    ::setenv("XDG_RUNTIME_DIR", home.runtimeDir().c_str(), 1);
    return RUN_ALL_TESTS();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test: %s\n", e.what());
    return 1;
  }
}
