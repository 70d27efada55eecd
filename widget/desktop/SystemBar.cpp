#include "widget/desktop/SystemBar.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/UniqueFd.h"
#include "calendar/MomentText.h"
#include "timeline/Timeline.h"
#include "widget/EntryText.h"
#include "widget/ShiftData.h"

namespace vork::widget {
namespace {

using namespace std::chrono_literals;
using vork::cal::Moment;

Moment wallNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

// What the loop hears from a signal: a stop, a request for a fresh line, or nothing yet.
std::optional<BarWake> readSignal(int fd) {
  signalfd_siginfo info{};
  while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int signal = static_cast<int>(info.ssi_signo);
    if (signal == SIGTERM || signal == SIGINT) return BarWake::stop;
    return BarWake::refresh;  // SIGUSR1, or the SIGRTMIN+N of a bar's `signal` setting
  }
  return std::nullopt;
}

bool outputGone(const pollfd& stdoutPoll) { return (stdoutPoll.revents & (POLLERR | POLLHUP)) != 0; }

// The labels without the lunar one, when the child that makes the real answer failed.
BarUpdate fallback(Moment now) {
  ShiftEntry entry{.date = now,
                   .week = ShiftData::weekName(now),
                   .solar = ShiftData::solarDate(now),
                   .lunar = {},
                   .shift = ShiftData::shiftName(now)};
  return {std::move(entry), now + ShiftProvider::kReloadAfter};
}

std::optional<BarUpdate> parseUpdate(const std::string& text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  try {
    const auto& e = j.at("entry");
    const auto date = vork::cal::parseMoment(e.at("date").get<std::string>());
    const auto reload = vork::cal::parseMoment(j.at("reload").get<std::string>());
    if (!date || !reload) return std::nullopt;
    return BarUpdate{ShiftEntry{.date = *date,
                                .week = e.at("week").get<std::string>(),
                                .solar = e.at("solar").get<std::string>(),
                                .lunar = e.at("lunar").get<std::string>(),
                                .shift = e.at("shift").get<std::string>()},
                     *reload};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

struct SystemBar::Impl {
  ShiftProvider provider;
  std::chrono::milliseconds offset{0};  // the bar's clock minus the wall clock
  sigset_t taken{};
  sigset_t previousMask{};
  UniqueFd signals;
  UniqueFd timer;
  // Until this wall-clock moment the timer is armed without asking to hear of clock changes: some
  // machines (virtual ones after a snapshot, for one) set their clock many times a second, and
  // every set would end the sleep. The absolute timer still fires at the right wall-clock moment.
  Moment deafUntil{};

  Moment now() const { return wallNow() + offset; }

  // Runs the provider in a child and reads its answer; nothing when a stop came meanwhile.
  std::optional<BarUpdate> updateInChild();
};

SystemBar::SystemBar(ShiftProvider provider, std::optional<Moment> start) : impl_(std::make_unique<Impl>()) {
  impl_->provider = std::move(provider);
  if (start) impl_->offset = *start - wallNow();

  sigemptyset(&impl_->taken);
  for (const int s : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&impl_->taken, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&impl_->taken, s);
  // Signals arrive as data on the signalfd, in the one place the loop waits.
  sigprocmask(SIG_BLOCK, &impl_->taken, &impl_->previousMask);
  // A bar that went away shows as EPIPE on the next write.
  std::signal(SIGPIPE, SIG_IGN);
  impl_->signals = UniqueFd(::signalfd(-1, &impl_->taken, SFD_CLOEXEC | SFD_NONBLOCK));
  impl_->timer = UniqueFd(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!impl_->signals || !impl_->timer)
    throw std::runtime_error(std::string("cannot set up the timer: ") + std::strerror(errno));
}

SystemBar::~SystemBar() { sigprocmask(SIG_SETMASK, &impl_->previousMask, nullptr); }

Moment SystemBar::now() { return impl_->now(); }

std::optional<BarUpdate> SystemBar::update() { return impl_->updateInChild(); }

std::optional<BarUpdate> SystemBar::Impl::updateInChild() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fallback(now());
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);

  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return fallback(now());
  if (child == 0) {
    // The child: the provider's timeline on the bar's clock, as JSON down the pipe. It dies with
    // the bar, and ends with _exit so that none of the bar's exit handlers run twice.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    readEnd = UniqueFd();
    int status = 1;
    try {
      const auto clock = [shift = offset] { return wallNow() + shift; };
      const auto timeline = vork::timeline::timelineOf(
          provider.withClock(clock), vork::timeline::Context::forFamily(vork::timeline::Family::systemSmall));
      const std::string text = "{\"entry\":" + text::json(timeline.entries.front()) + ",\"reload\":\"" +
                               vork::cal::formatMomentUTC(timeline.policy.after) + "\"}";
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(writeEnd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      status = done == text.size() ? 0 : 1;
    } catch (...) {
    }
    ::_exit(status);
  }

  writeEnd = UniqueFd();
  std::string answer;
  bool stopped = false;
  while (!stopped) {
    pollfd fds[3] = {{readEnd.get(), POLLIN, 0}, {signals.get(), POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outputGone(fds[2])) stopped = true;
    if (fds[1].revents & POLLIN)
      if (readSignal(signals.get()) == BarWake::stop) stopped = true;
    if (!stopped && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (stopped) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) return std::nullopt;
  if (auto parsed = parseUpdate(answer)) return parsed;
  return fallback(now());
}

bool SystemBar::write(const std::string& line) {
  const std::string text = line + '\n';
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // EPIPE: the bar went away
    done += static_cast<std::size_t>(n);
  }
  return true;
}

BarWake SystemBar::sleepUntil(Moment wake) {
  const Moment wallWake = wake - impl_->offset;
  if (wallWake <= wallNow()) return BarWake::timer;
  const auto ms = vork::cal::unixMillis(wallWake);
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  spec.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  // Absolute wall-clock expiry: a suspend past the moment fires at resume, and setting the clock
  // cancels the wait so that the day is looked at again.
  const Moment armed = wallNow();
  const int flags = TFD_TIMER_ABSTIME | (armed < impl_->deafUntil ? 0 : TFD_TIMER_CANCEL_ON_SET);
  if (::timerfd_settime(impl_->timer.get(), flags, &spec, nullptr) != 0)
    throw std::runtime_error(std::string("cannot arm the timer: ") + std::strerror(errno));
  for (;;) {
    pollfd fds[3] = {{impl_->timer.get(), POLLIN, 0}, {impl_->signals.get(), POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return BarWake::stop;
    }
    if (outputGone(fds[2])) return BarWake::stop;
    if (fds[1].revents & POLLIN)
      if (const auto signal = readSignal(impl_->signals.get())) return *signal;
    if (fds[0].revents & POLLIN) {
      std::uint64_t expirations = 0;
      const ssize_t n = ::read(impl_->timer.get(), &expirations, sizeof expirations);
      if (n < 0 && errno == ECANCELED) {
        // A clock set again within a second of arming: stop listening for a minute.
        if (wallNow() - armed < 1s) impl_->deafUntil = wallNow() + 60s;
        return wallNow() >= wallWake ? BarWake::timer : BarWake::clockChanged;
      }
      if (n == static_cast<ssize_t>(sizeof expirations)) return BarWake::timer;
    }
  }
}

}  // namespace vork::widget
