#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "base/Error.h"
#include "host/days/BarLoop.h"
#include "time/Moment.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

// A connection that the sleep watches in place of stdout: the desktop card's display, which
// draws where a bar would print.
struct BarConnection {
  int fd = -1;
  // Before each wait: sends what is queued and handles events already read off the connection,
  // which no poll would report. A wake (the display went away: stop) ends the sleep.
  std::function<std::optional<BarWake>()> beforeWait;
  // After the poll found `revents` on the fd: reads and handles what came.
  std::function<std::optional<BarWake>(short revents)> ready;
};

// The status-bar module's world on Linux. It sleeps in one poll over a realtime timer with an
// absolute expiry that the kernel cancels when the wall clock is set (timerfd), a signalfd
// (SIGTERM and SIGINT stop it, SIGUSR1 and the real-time signals that bars send ask for a fresh
// line), the pipe of the child that makes the provider's answer (see BarChild) and stdout (a bar
// that went away shows as an error there). The tray item runs in the same world, its output
// unwatched and its poll made by GLib's main loop (see GlibWait).
class SystemBar final : public BarWorld {
 public:
  // Whether stdout is a reader's that ends the world when it goes (the bar's), or nobody's.
  enum class Output { watched, unwatched };
  // How the world waits on its descriptors, with poll(2)'s contract: poll itself, or the wait of
  // a main loop that serves its own sources meanwhile (the tray's D-Bus calls).
  using PollWait = std::function<int(std::span<pollfd> fds, int timeoutMs)>;

  // `start`: the moment the bar's clock starts at, running on at real speed; the wall clock
  // without one. `answerLimit`: how long a child may take before it is ended and counts as no
  // answer. Blocks the signals it takes and ignores SIGPIPE for the rest of the process.
  static Result<std::unique_ptr<SystemBar>> open(ShiftProvider provider, std::optional<vork::cal::Moment> start,
                                                 std::chrono::milliseconds answerLimit, Output output = Output::watched,
                                                 PollWait wait = {});
  ~SystemBar() override;
  SystemBar(const SystemBar&) = delete;
  SystemBar& operator=(const SystemBar&) = delete;

  // Watches `connection` instead of stdout from now on. A signal that comes before is kept for the
  // first sleep: made after the signals are blocked, a display stops no one by being quick.
  void watch(BarConnection connection);

  vork::cal::Moment now() override;
  SteadyTime steadyNow() override;
  void ask() override;
  bool write(const std::string& line) override;
  BarEvent sleepUntil(vork::cal::Moment wake, SteadyTime deafUntil) override;

 private:
  struct Impl;
  explicit SystemBar(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
