#pragma once

// Whether the application is one instance per session: plain values, no toolkit.

#include <string_view>

namespace vork::appkit {

enum class Instances {
  onePerSession,  // a second start hands over to the running one, which comes to the front
  onePerProcess,  // every start is a shell of its own
};

enum class RuntimeBusSocket { absent, present };

// One instance needs the session bus to find the running one. It is reachable when its address
// is set, or at $XDG_RUNTIME_DIR/bus, where systemd's user session puts it. Otherwise GLib would
// try to start a bus of its own (X11 autolaunch): we would rather start no process and stay on
// our own.
constexpr Instances instancesFor(std::string_view sessionBusAddress, RuntimeBusSocket socket) {
  if (!sessionBusAddress.empty()) return Instances::onePerSession;
  switch (socket) {
    case RuntimeBusSocket::present:
      return Instances::onePerSession;
    case RuntimeBusSocket::absent:
      return Instances::onePerProcess;
  }
  return Instances::onePerProcess;
}

}  // namespace vork::appkit
