#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "PrivateBus.h"
#include "PrivateEds.h"
#include "TempDir.h"
#include "host/calendar/eds/EdsReach.h"

// An EDS that hangs starting: its own program, as GLib gives a process one session bus for its life.
namespace {

// An EDS that hangs starting: the bus starts a program for the registry's name that never takes
// it (dbus-monitor, which ends with its bus). The call gives up at its deadline and says why.
TEST(EdsHanging, ACallEndsAtItsDeadline) {
  const vork::testing::TempDir services;
  std::ofstream(services.path() / "org.gnome.evolution.dataserver.Sources5.service")
      << "[D-BUS Service]\nName=org.gnome.evolution.dataserver.Sources5\nExec=/usr/bin/dbus-monitor --session\n";
  const vork::testing::PrivateBus bus(
      vork::testing::BusActivation{.serviceDirs = {services.path()}, .environment = {}});
  const vork::testing::ThisProcessOnBus on(bus.address(), vork::testing::ThisProcessOnBus::Connect::now);

  const auto start = std::chrono::steady_clock::now();
  const vork::host::eds::Deadline deadline(std::chrono::seconds(1));
  const auto registry = vork::host::eds::openRegistry(deadline);
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error().message(),
            "cannot start evolution-data-server's source registry: evolution-data-server did not answer within 1 s");
  // At its own deadline, not at the bus's (25 s).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
