#include "host/days/AnswerCommand.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/WriteAll.h"
#include "host/days/AnswerCommandLine.h"
#include "host/days/AnswerText.h"
#include "host/status/DownloadRecord.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using vork::cal::Moment;

// The child's provider on the clock of its two arguments; nothing when they are not one of its
// forms.
std::optional<ShiftProvider> clockArg(const ShiftProvider& provider, std::string_view name, std::string_view value) {
  std::int64_t millis = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), millis);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  if (name == kRunningClockOption) return provider.offsetBy(std::chrono::milliseconds(millis));
  if (name == kStandingClockOption) return provider.standingAt(Moment(std::chrono::milliseconds(millis)));
  return std::nullopt;
}

// A refresh is meant for the surface alone: `pkill -RTMIN+8 VORKWidget` reaches its child too, and
// must not end the download the surface waits for. The surface started the child with those
// signals blocked, so none ends it before it ignores them; then the mask is cleared, and SIGTERM
// and SIGINT end it as they end the surface.
void ignoreRefreshes() {
  std::signal(SIGUSR1, SIG_IGN);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) std::signal(s, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A surface ignores SIGPIPE, and an ignored signal stays ignored across exec: a surface that
  // went away ends its child at its next write.
  std::signal(SIGPIPE, SIG_DFL);
}

// A child outlives nobody: it dies with the process that started it (the thread, strictly, which
// is that process's main thread or a worker that waits for the answer), and within twice its time
// limit on its own, should that process have gone before the line below.
void boundLife(const ShiftProvider& provider) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const auto own = std::chrono::ceil<std::chrono::seconds>(2 * answerTimeLimit(provider));
  ::alarm(static_cast<unsigned>(own.count()));
}

}  // namespace

std::optional<int> runAnswerCommand(const ShiftProvider& provider, int argc, char** argv) {
  if (argc < 2 || argv[1] != kAnswerCommand) return std::nullopt;
  ignoreRefreshes();
  const auto onClock = argc == 4 ? clockArg(provider, argv[2], argv[3]) : std::nullopt;
  if (!onClock) {
    std::fprintf(stderr, "%s: an answer child takes --clock-offset-ms N or --at-ms N\n", argv[0]);
    return 2;
  }
  boundLife(provider);
  const DayAnswer answer = makeAnswer(*onClock);
  // The download is decided here, where it was made: `VORKWidget status` reads how it went. The
  // note is the record's business alone; the answer goes out whatever became of it.
  if (answer.download) (void)noteDownload(ShiftData::monthKey(answer.entry.date), *answer.download, onClock->now());
  return writeAll(STDOUT_FILENO, answerTextOf(answer)) ? 0 : 1;
}

}  // namespace vork::host
