#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PrivateBus.h"

namespace vork::testing {

// A private X display. Xvfb picks a free display number itself and reports it through
// -displayfd, so tests running side by side never race for a number. The server is stopped and
// reaped when the object goes, and dies with this process if a test crashes.
//
// A display comes with a session bus of its own, as a desktop session's does: where dbus-x11 is
// installed (every desktop has it), GLib would otherwise start a bus on the display by itself
// (X11 autolaunch) for GTK or WebKit, and leave it running after the test.
class Xvfb {
 public:
  // A screen of `screen` (WIDTHxHEIGHTxDEPTH, as Xvfb's -screen takes it); throws
  // std::runtime_error when Xvfb cannot be started (package xvfb).
  explicit Xvfb(const std::string& screen = "1280x800x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }  // ":N", for DISPLAY
  pid_t pid() const { return server_->pid(); }             // the server's
  const std::string& busAddress() const { return bus_.address(); }
  // "DISPLAY=…" and "DBUS_SESSION_BUS_ADDRESS=…", for a program started on this display, and
  // GTK_A11Y=none: the private bus starts no services, so it has no accessibility bus to offer.
  std::vector<std::string> environment() const;
  void applyToThisProcess() const;  // setenv for each of them

 private:
  PrivateBus bus_;
  std::optional<ChildProcess> server_;  // stopped before its bus
  std::string display_;
};

}  // namespace vork::testing
