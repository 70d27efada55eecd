#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "base/Error.h"
#include "host/days/DayLoop.h"
#include "time/Moment.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

// A file descriptor that the sleep watches besides its own: the desktop card's display connection,
// the status bar's stdout (whose reader may go away).
struct WatchedFd {
  int fd = -1;
  short events = POLLIN;  // 0: only its errors and hang-ups, which poll always reports
  // Before each wait: sends what is queued and handles events already read off a connection, which
  // no poll would report. A wake (the display went away: stop) ends the sleep. None when empty.
  std::function<std::optional<DayWake>()> beforeWait;
  // After the poll found `revents` on the fd: reads and handles what came.
  std::function<std::optional<DayWake>(short revents)> ready;
};

// The day loop's world on Linux. It sleeps in one poll over a realtime timer with an absolute
// expiry that the kernel cancels when the wall clock is set (timerfd), a signalfd (SIGUSR1 and the
// real-time signals that bars send ask for the day afresh), the pipe of SIGTERM and SIGINT, which
// stop it (see StopSignals), the pipe of the child that makes the provider's answer (see
// AnswerChild) and the descriptor its surface has it watch (WatchedFd). The tray item's poll is
// made by GLib's main loop (see GlibWait).
class SystemWorld final : public DayWorld {
 public:
  // How the world waits on its descriptors, with poll(2)'s contract: poll itself, or the wait of
  // a main loop that serves its own sources meanwhile (the tray's D-Bus calls). A failure (-1 and
  // errno, other than EINTR) ends the sleep with an error that names errno.
  using PollWait = std::function<int(std::span<pollfd> fds, int timeoutMs)>;

  // `start`: the moment the loop's clock starts at, running on at real speed; the provider's clock
  // (the wall clock) without one. Every reading of the time is the provider's (now()). The provider's answer is made in
  // a child within answerTimeLimit (see AnswerChild). Blocks the refresh signals, takes SIGTERM and SIGINT (until the
  // first sleep or watch() they end the process at once, with status 0) and ignores SIGPIPE for the rest of the
  // process.
  static Result<std::unique_ptr<SystemWorld>> open(ShiftProvider provider, std::optional<vork::cal::Moment> start,
                                                   PollWait wait = {});
  ~SystemWorld() override;
  SystemWorld(const SystemWorld&) = delete;
  SystemWorld& operator=(const SystemWorld&) = delete;

  // Watches `fd` besides the world's own descriptors from now on. A refresh signal that comes
  // before is kept for the first sleep, and from now on so is a stop (see open()).
  void watch(WatchedFd fd);

  vork::cal::Moment now() override;
  SteadyTime steadyNow() override;
  void ask() override;
  Result<DayEvent> sleepUntil(vork::cal::Moment wake, SteadyTime deafUntil) override;

 private:
  struct Impl;
  explicit SystemWorld(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
