#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "ScratchHome.h"
#include "TempDir.h"

namespace vork::testing {

// This process on the session bus at `address` (DBUS_SESSION_BUS_ADDRESS, restored after), for a
// library that reaches the session bus by itself, as EDS's does. GLib gives every user of the
// session bus in a process one shared connection, which by default ends the process when its bus
// goes: held here while the object lives, it is the one the library uses and is told not to; it
// is closed when the object goes, before its bus does, so that a reference a library keeps a little
// longer holds a closed connection, never a dying one. Throws std::runtime_error when this process
// cannot connect (none is made for an address that cannot be connected to: then the library's own
// try fails, as it would without a bus).
class ThisProcessOnBus {
 public:
  enum class Connect { now, leftToTheLibrary };
  ThisProcessOnBus(const std::string& address, Connect connect);
  ~ThisProcessOnBus();
  ThisProcessOnBus(const ThisProcessOnBus&) = delete;
  ThisProcessOnBus& operator=(const ThisProcessOnBus&) = delete;

 private:
  std::optional<std::string> previousAddress_;
  void* connection_ = nullptr;  // a GDBusConnection, when connected
};

// An evolution-data-server of the test's own: a private session bus that starts EDS's source
// registry and calendar factory when they are first asked for, in a scratch home of their own
// (their sources, caches and settings land there, the settings in memory). This process talks to
// that bus while the object lives (DBUS_SESSION_BUS_ADDRESS, restored after); EDS's processes end
// with the bus, and the object waits for them to be gone. Throws std::runtime_error when EDS is
// not installed or the bus does not start.
class PrivateEds {
 public:
  PrivateEds();
  ~PrivateEds();
  PrivateEds(const PrivateEds&) = delete;
  PrivateEds& operator=(const PrivateEds&) = delete;

  const ScratchHome& home() const { return home_; }
  const PrivateBus& bus() const { return *bus_; }
  // The processes on the bus but this one: EDS's registry, calendar factory and its backends' own
  // processes, as far as they have been started.
  std::vector<pid_t> processes() const;
  // Ends the bus (the destructor does it if this was not called); whether EDS's processes then all
  // ended by themselves within some seconds. The ones that did not are killed.
  bool stop();

 private:
  ScratchHome home_;
  TempDir services_;
  std::optional<PrivateBus> bus_;
  std::optional<ThisProcessOnBus> onBus_;
};

// Whether every one of `pids` has ended within `limit`; a process still there is no child of ours
// to reap, so this looks at /proc.
bool allEndedWithin(const std::vector<pid_t>& pids, std::chrono::milliseconds limit);

}  // namespace vork::testing
