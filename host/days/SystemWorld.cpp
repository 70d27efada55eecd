#include "host/days/SystemWorld.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "base/StopSignals.h"
#include "base/UniqueFd.h"
#include "host/days/AnswerChild.h"

namespace vork::host {
namespace {

using vork::cal::Moment;
using Steady = std::chrono::steady_clock;

// Whether a refresh signal came: SIGUSR1, or the SIGRTMIN+N of a bar's `signal` setting.
bool readRefresh(int fd) {
  signalfd_siginfo info{};
  bool came = false;
  while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) came = true;
  return came;
}

// A poll timeout that ends no earlier than `until`; -1 (none) for the end of time.
int pollTimeout(Steady::time_point until) {
  if (until == Steady::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

}  // namespace

struct SystemWorld::Impl {
  ShiftProvider provider;
  std::chrono::milliseconds offset{0};  // the loop's clock minus the provider's (the wall clock)
  std::chrono::milliseconds answerLimit{0};
  PollWait wait;
  sigset_t taken{};  // the refresh signals, read from `signals`
  sigset_t previousMask{};
  std::unique_ptr<StopSignals> stop;  // SIGTERM and SIGINT, never blocked
  UniqueFd signals;
  UniqueFd timer;
  std::unique_ptr<AnswerChild> child;  // the answer being made
  // Why the last ask had no child: the next sleep answers it with this.
  std::optional<Error> startFailure;
  std::optional<WatchedFd> watched;

  Moment now() const { return provider.now() + offset; }

  DayEvent answered() {
    Result<DayAnswer> answer = child->finish();
    child.reset();
    return {DayWake::answered, std::move(answer)};
  }
};

Result<std::unique_ptr<SystemWorld>> SystemWorld::open(ShiftProvider provider, std::optional<Moment> start,
                                                       PollWait wait) {
  auto impl = std::make_unique<Impl>();
  impl->answerLimit = answerTimeLimit(provider);
  impl->provider = std::move(provider);
  impl->wait = std::move(wait);
  if (start) impl->offset = *start - impl->provider.now();

  // The stop first: from here on SIGTERM and SIGINT end the program with status 0, at once while
  // it starts and through the loop once it sleeps.
  impl->stop = TRY(StopSignals::install());
  sigemptyset(&impl->taken);
  sigaddset(&impl->taken, SIGUSR1);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&impl->taken, s);
  // Blocked before any thread starts, so that none of them comes while the signalfd is being made
  // (a refresh signal's default is the end of the process); the world's end puts the mask back, on
  // this early return too.
  std::unique_ptr<SystemWorld> world(new SystemWorld(std::move(impl)));
  Impl& s = *world->impl_;
  s.signals = UniqueFd(::signalfd(-1, &s.taken, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!s.signals) return fail(Error::system("cannot take the signals that refresh the day"));
  s.timer = UniqueFd(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!s.timer) return fail(Error::system("cannot set up the day's timer"));
  return world;
}

SystemWorld::SystemWorld(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  // Signals arrive as data on the signalfd, in the one place the loop waits.
  sigprocmask(SIG_BLOCK, &impl_->taken, &impl_->previousMask);
  // A reader of our output that went away (a bar) shows as EPIPE on the next write.
  std::signal(SIGPIPE, SIG_IGN);
}

SystemWorld::~SystemWorld() { sigprocmask(SIG_SETMASK, &impl_->previousMask, nullptr); }

void SystemWorld::watch(WatchedFd fd) {
  impl_->watched = std::move(fd);
  // The surface is there from now on, and may be changed before the first sleep (a card moved
  // while it draws its first frame): its end must run, so a stop waits for the loop to be heard.
  impl_->stop->listen();
}

Moment SystemWorld::now() { return impl_->now(); }

DayWorld::SteadyTime SystemWorld::steadyNow() { return Steady::now(); }

void SystemWorld::ask() {
  Impl& s = *impl_;
  if (s.child || s.startFailure) return;
  // A child that cannot be had is a failed answer, as one that fails: the line goes on without
  // the lunar label, and the next reload asks again.
  auto started = AnswerChild::start(AnswerChild::Clock::runningAt(s.offset), s.answerLimit);
  if (started)
    s.child = std::move(*started);
  else
    s.startFailure = std::move(started).error();
}

Result<DayEvent> SystemWorld::sleepUntil(Moment wake, SteadyTime deafUntil) {
  Impl& s = *impl_;
  // The loop waits here and nowhere else: a stop is heard from now on, kept for this wait if it
  // comes before the poll.
  s.stop->listen();
  if (s.startFailure) {
    Error why = std::move(*s.startFailure);
    s.startFailure.reset();
    return DayEvent{DayWake::answered, fail(std::move(why))};
  }
  const Moment wallWake = wake - s.offset;
  if (wake <= s.now()) return DayEvent{DayWake::timer};
  const auto ms = vork::cal::unixMillis(wallWake);
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  spec.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  // Absolute wall-clock expiry: a suspend past the moment fires at resume, and setting the clock
  // cancels the wait so that the day is looked at again; in a storm of sets, only the expiry counts.
  const bool deaf = Steady::now() < deafUntil;
  const int flags = TFD_TIMER_ABSTIME | (deaf ? 0 : TFD_TIMER_CANCEL_ON_SET);
  // The expiry lies ahead and within the clock's range: only a broken computation fails here.
  if (::timerfd_settime(s.timer.get(), flags, &spec, nullptr) != 0) fatal("the day's timer refused its expiry");
  for (;;) {
    // The child's time limit and the end of deafness are spans, on the clock that no set moves.
    const Steady::time_point steadyNow = Steady::now();
    if (s.child && steadyNow >= s.child->deadline()) return s.answered();
    if (deaf && steadyNow >= deafUntil) return DayEvent{DayWake::clockChanged};
    Steady::time_point until = s.child ? s.child->deadline() : Steady::time_point::max();
    if (deaf) until = std::min(until, deafUntil);

    if (s.watched && s.watched->beforeWait)
      if (const auto woke = s.watched->beforeWait()) return DayEvent{*woke};
    pollfd fds[5] = {{s.timer.get(), POLLIN, 0},
                     {s.signals.get(), POLLIN, 0},
                     s.watched ? pollfd{s.watched->fd, s.watched->events, 0} : pollfd{-1, 0, 0},
                     {s.child ? s.child->fd() : -1, POLLIN, 0},
                     {s.stop->fd(), POLLIN, 0}};
    const int timeout = pollTimeout(until);
    if ((s.wait ? s.wait(fds, timeout) : ::poll(fds, 5, timeout)) < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system("cannot wait for the day's events"));
    }
    if (s.watched && fds[2].revents != 0)
      if (const auto woke = s.watched->ready(fds[2].revents)) return DayEvent{*woke};
    // A child that has ended is reaped before a signal is heard: what the signal brings about
    // (a fresh line, the end) then never finds it still waiting.
    if ((fds[3].revents & (POLLIN | POLLHUP | POLLERR)) && s.child->readSome() == AnswerChild::Read::done)
      return s.answered();
    if ((fds[4].revents & POLLIN) && s.stop->take()) return DayEvent{DayWake::stop};
    if ((fds[1].revents & POLLIN) && readRefresh(s.signals.get())) return DayEvent{DayWake::refresh};
    if (fds[0].revents & POLLIN) {
      std::uint64_t expirations = 0;
      const ssize_t n = ::read(s.timer.get(), &expirations, sizeof expirations);
      if (n < 0 && errno == ECANCELED) return DayEvent{s.now() >= wake ? DayWake::timer : DayWake::clockChanged};
      if (n == static_cast<ssize_t>(sizeof expirations)) return DayEvent{DayWake::timer};
    }
  }
}

}  // namespace vork::host
