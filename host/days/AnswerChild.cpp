#include "host/days/AnswerChild.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/WriteAll.h"
#include "host/days/AnswerText.h"

namespace vork::host {
namespace {

// An answer with a month of labels is about 2 KB.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// The child's work: the provider's answer on the loop's clock, down the pipe.
int answerInChild(const ShiftProvider& provider, std::chrono::milliseconds clockOffset, const sigset_t& mask, int out) {
  // A refresh is meant for the parent alone. `pkill -RTMIN+8 -f 'VORKWidget bar'` reaches this
  // child too (it has the bar's command line), and must not end the download the bar is waiting
  // for. SIGTERM and SIGINT still end it, as they end the parent.
  std::signal(SIGUSR1, SIG_IGN);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) std::signal(s, SIG_IGN);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  std::signal(SIGPIPE, SIG_DFL);
  const auto clock = [clockOffset] { return ShiftProvider::systemNow() + clockOffset; };
  return writeAll(out, answerText(provider.withClock(clock))) ? 0 : 1;
}

}  // namespace

std::chrono::milliseconds answerTimeLimit(const ShiftProvider& provider) {
  constexpr int kIntervals = 2;
  return kIntervals * provider.lunarSource().timeoutInterval;
}

Result<std::unique_ptr<AnswerChild>> AnswerChild::start(const ShiftProvider& provider,
                                                        std::chrono::milliseconds clockOffset, const sigset_t& mask) {
  // The parent's end must never block: it reads what has come, between its other events.
  auto child = TRY(ForkedChild::start(
      [&provider, clockOffset, &mask](int out) { return answerInChild(provider, clockOffset, mask, out); },
      PipeEnd::nonBlocking));
  return std::unique_ptr<AnswerChild>(new AnswerChild(std::move(child)));
}

AnswerChild::Read AnswerChild::readSome() {
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(child_.fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return Read::more;
    if (n <= 0) {
      ended_ = n == 0;
      return Read::done;
    }
    text_.append(buffer, static_cast<std::size_t>(n));
    if (text_.size() > kMaxAnswerBytes) {
      tooLong_ = true;
      return Read::done;
    }
  }
}

std::optional<DayAnswer> AnswerChild::finish() {
  child_.kill();
  if (!ended_ || tooLong_) return std::nullopt;
  return parseAnswer(text_);
}

}  // namespace vork::host
