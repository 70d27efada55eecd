#include "host/days/AnswerChild.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string_view>

#include "base/OwnProgram.h"
#include "host/days/AnswerCommandLine.h"
#include "host/days/AnswerText.h"

namespace vork::host {
namespace {

// An answer with a month of labels is about 2 KB.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// The bar's program: every program of the widget lies beside it and has the same provider, and it
// maps no card and no toolkit, so it starts in about two thirds of the time the others take.
constexpr std::string_view kLeanestProgram = "VORKWidgetBar";

// Which program answers: the leanest where it is installed beside `own`, else `own` itself.
std::filesystem::path answeringProgram(const std::filesystem::path& own) {
  const std::filesystem::path lean = own.parent_path() / kLeanestProgram;
  return ::access(lean.c_str(), X_OK) == 0 ? lean : own;
}

}  // namespace

Result<std::unique_ptr<AnswerChild>> AnswerChild::start(Clock clock) {
  // The program's own file, not argv[0]: a bar may have started us by a name on its PATH.
  const std::string program = answeringProgram(TRY(ownProgramFile())).string();
  const std::string_view clockArg = clock.kind == Clock::Kind::running ? kRunningClockOption : kStandingClockOption;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(Error::system("cannot make a pipe for the answer"));
  UniqueFd readEnd(ends[0]);
  const UniqueFd writeEnd(ends[1]);
  // The parent's end must never block: it reads what has come, between its other events.
  if (::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) != 0)
    return fail(Error::system("cannot make the answer's pipe non-blocking"));
  // The mask is passed on as it is: a surface blocks the refresh signals (it takes them through a
  // signalfd), and a refresh that comes before the child ignores them then waits for it, blocked,
  // instead of ending it. The child clears the mask once it ignores them (see runAnswerCommand).
  auto child =
      TRY(spawnChild({program, std::string(kAnswerCommand), std::string(clockArg), std::to_string(clock.millis)},
                     {.in = ChildStream::discarded, .outTo = writeEnd.get()}));
  return std::unique_ptr<AnswerChild>(new AnswerChild(std::move(child), std::move(readEnd)));
}

AnswerChild::Read AnswerChild::readSome() {
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(out_.get(), buffer, sizeof buffer);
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
  // Its pid stays ours until it is reaped, so the signal cannot reach another process.
  child_.signal(SIGKILL);
  child_.wait();
  out_ = UniqueFd();
  if (!ended_ || tooLong_) return std::nullopt;
  return parseAnswer(text_);
}

std::optional<DayAnswer> AnswerChild::waitFor(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && readSome() == Read::done) break;
  }
  return finish();
}

}  // namespace vork::host
