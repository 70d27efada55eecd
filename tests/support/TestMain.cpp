// The main of every test program. Before any test runs the process leaves the session it was
// started from: a person running the suite on a desktop has a session bus, a display, a Wayland
// compositor and a runtime folder in the environment, and no test may reach any of them. The
// process gets a home and a runtime folder of its own instead, for its whole life: WebKit, for
// one, keeps paths under the runtime folder until the process ends. A test that needs a display
// or a bus starts one (Xvfb, PrivateBus).
//
// Before even that, the run is guarded (GuardedRun): whatever the tests start ends with the
// program however it ends, and its scratch folders, all beneath one folder of the run, go with it.
//
// A program whose cases share one CTest entry (ONE_PROCESS, built with VORK_CASE_LIMIT_SECONDS)
// gives each case a deadline of its own (CaseDeadline), which VORK_TEST_CASE_LIMIT changes in any
// program; not under a debugger, where a case may stand still for as long as its reader likes.
#include <gtest/gtest.h>
#include <stdlib.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "CaseDeadline.h"
#include "GuardedRun.h"
#include "ScratchHome.h"

#ifndef VORK_CASE_LIMIT_SECONDS
#define VORK_CASE_LIMIT_SECONDS 0  // none
#endif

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
    // Owned by GoogleTest from here on, which deletes it (and so ends its thread) at exit.
    if (const auto limit = vork::testing::caseLimit(std::chrono::seconds(VORK_CASE_LIMIT_SECONDS));
        limit && run.guarded())
      ::testing::UnitTest::GetInstance()->listeners().Append(new vork::testing::CaseDeadline(*limit));
    const int status = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // The leak check now, while the libraries' threads are idle. Left to the exit, it runs while
    // WebKit and GLib tear theirs down, and the sanitizer's tracer can crash on a thread that
    // ends under it ("Tracer caught signal 11"), failing a program whose tests all passed.
    __lsan_do_leak_check();
#endif
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test: %s\n", e.what());
    return 1;
  }
}
