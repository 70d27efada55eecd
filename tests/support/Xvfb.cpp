#include "Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "Awaiting.h"
#include "base/UniqueFd.h"

namespace vork::testing {
namespace {

using namespace std::chrono_literals;

// Xvfb usually answers within a second; a loaded machine running two suites at once gets room.
constexpr auto kStartLimit = 20s;

void stop(int pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

Xvfb::Xvfb() {
  int ends[2];
  // Close-on-exec on both ends, so that no other child of this process (WebKit's, say) holds the
  // pipe open; only Xvfb gets the write end, below.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("Xvfb: pipe2 failed");
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  const std::string fd = std::to_string(writeEnd.get());
  const pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("Xvfb: fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
    ::fcntl(writeEnd.get(), F_SETFD, 0);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  writeEnd.close();

  // The display number arrives as one line once the server accepts connections.
  std::string number;
  const Awaiting awaiting("Xvfb to report the display it opened");
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (number.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{readEnd.get(), POLLIN, 0};
    if (left <= 0ms || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[32];
    const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n <= 0) break;  // Xvfb exited without a display
    number.append(buffer, static_cast<std::size_t>(n));
  }
  if (number.empty() || number.back() != '\n') {
    stop(std::exchange(pid_, -1));
    throw std::runtime_error("Xvfb did not report a display (is the xvfb package installed?)");
  }
  number.pop_back();
  display_ = ":" + number;
}

Xvfb::~Xvfb() { stop(pid_); }

std::vector<std::string> Xvfb::environment() const {
  return {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "GTK_A11Y=none"};
}

void Xvfb::applyToThisProcess() const {
  ::setenv("DISPLAY", display_.c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
  ::setenv("GTK_A11Y", "none", 1);
}

}  // namespace vork::testing
