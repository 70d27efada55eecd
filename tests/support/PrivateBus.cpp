/*
 * Writes a bus configuration into the scratch folder, runs dbus-daemon on it and takes the address
 * the daemon prints, so a finished constructor means a bus that listens.
 */
#include "PrivateBus.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vork::testing {

// With no service folders the configuration gets no servicedir element, which leaves the daemon
// nothing to activate.
PrivateBus::PrivateBus() : PrivateBus(BusActivation{}) {}

PrivateBus::PrivateBus(const BusActivation& activation) {
  std::string serviceDirs;
  for (const auto& dir : activation.serviceDirs) serviceDirs += "<servicedir>" + dir.string() + "</servicedir>";
  const auto config = dir_.path() / "session.conf";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the daemon reads it.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << dir_.path().string()
                        << "</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                        << serviceDirs << "</busconfig>\n";
  // With --nofork the process started here stays the daemon itself, which pid() relies on.
  daemon_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--print-address=1",
                                           "--config-file=" + config.string()},
                  activation.environment);
  // The address comes as one line once the daemon listens.
  address_ = daemon_->nextLine(std::chrono::seconds(20)).value_or("");
  // No line within the 20 seconds also leaves the address empty and ends here.
  if (address_.empty()) throw std::runtime_error("the private session bus did not start (is dbus-daemon installed?)");
}

}  // namespace vork::testing
