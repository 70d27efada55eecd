#include "Xvfb.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <stdexcept>

#include "Awaiting.h"

namespace vork::testing {
namespace {

using namespace std::chrono_literals;

// Xvfb usually answers within a second; a loaded machine running two suites at once gets room.
constexpr auto kStartLimit = 20s;
// On SIGTERM it removes its socket and lock file (/tmp/.X11-unix/XN, /tmp/.XN-lock) at once; a
// server killed instead would leave both.
constexpr auto kStopLimit = 5s;
// The descriptor Xvfb is told to report its display number on.
constexpr int kDisplayFd = 3;

}  // namespace

Xvfb::Xvfb(const std::string& screen) {
  server_.emplace(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen, "-nolisten",
                               "tcp", "-noreset"},
      ChildOptions{.lookup = ProgramLookup::onPath, .linesFrom = kDisplayFd, .end = ChildEnd::withThisProcess});
  // The display number arrives as one line once the server accepts connections; nothing comes
  // when Xvfb exits without a display.
  const Awaiting awaiting("Xvfb to report the display it opened");
  const std::optional<std::string> number = server_->nextLine(kStartLimit);
  if (!number || number->empty()) {
    server_.reset();
    throw std::runtime_error("Xvfb did not report a display (is the xvfb package installed?)");
  }
  display_ = ":" + *number;
}

Xvfb::~Xvfb() {
  if (server_) server_->stop(SIGTERM, kStopLimit);
}

std::vector<std::string> Xvfb::environment() const {
  return {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "GTK_A11Y=none"};
}

void Xvfb::applyToThisProcess() const {
  ::setenv("DISPLAY", display_.c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
  ::setenv("GTK_A11Y", "none", 1);
}

}  // namespace vork::testing
