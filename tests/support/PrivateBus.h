#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace vork::testing {

// The services a private bus may start when a name it has no owner for is asked for: the
// `.service` files in these folders, started by the daemon with its environment plus `environment`
// ("HOME=…" and the like, so that a service such as evolution-data-server keeps to the test's home).
struct BusActivation {
  std::vector<std::filesystem::path> serviceDirs;
  std::vector<std::string> environment;
};

// A session bus of the test's own: dbus-daemon listening in a scratch folder, with the session
// policy and, unless given a BusActivation, no service activation, so that nothing is ever started
// on it behind the test's back. Stopped, and its folder removed, when the object goes (services it
// started end with their bus).
class PrivateBus {
 public:
  PrivateBus();  // throws std::runtime_error when the daemon does not start (package dbus-daemon)
  explicit PrivateBus(const BusActivation& activation);
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }  // for DBUS_SESSION_BUS_ADDRESS
  pid_t pid() const { return daemon_->pid(); }             // the daemon's

 private:
  TempDir dir_;
  std::optional<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace vork::testing
