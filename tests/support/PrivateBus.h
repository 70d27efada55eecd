#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace vork::testing {

// A session bus of the test's own: dbus-daemon listening in a scratch folder, with the session
// policy and no service activation, so that nothing is ever started on it behind the test's
// back. Stopped, and its folder removed, when the object goes.
class PrivateBus {
 public:
  PrivateBus();  // throws std::runtime_error when the daemon does not start (package dbus-daemon)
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
