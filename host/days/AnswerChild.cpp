#include "host/days/AnswerChild.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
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

// "20 s", or "1500 ms" for a span of no whole seconds.
std::string spanText(std::chrono::milliseconds span) {
  if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
  return std::to_string(span.count()) + " ms";
}

// "signal 11 (SIGSEGV)"; the number alone for a signal without a name (a real-time one).
std::string signalText(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return "signal " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
}

}  // namespace

Result<std::unique_ptr<AnswerChild>> AnswerChild::start(Clock clock, std::chrono::milliseconds limit) {
  // The program's own file, not argv[0]: a bar may have started us by a name on its PATH.
  const std::string program = answeringProgram(TRY(ownProgramFile())).string();
  const std::string_view clockArg = clock.kind == Clock::Kind::running ? kRunningClockOption : kStandingClockOption;
  return spawn({program, std::string(kAnswerCommand), std::string(clockArg), std::to_string(clock.millis)}, limit);
}

Result<std::unique_ptr<AnswerChild>> AnswerChild::spawn(const std::vector<std::string>& commandLine,
                                                        std::chrono::milliseconds limit) {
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
  auto child = TRY(spawnChild(commandLine, {.in = ChildStream::discarded, .outTo = writeEnd.get()}));
  return std::unique_ptr<AnswerChild>(new AnswerChild(std::move(child), std::move(readEnd), limit));
}

AnswerChild::Read AnswerChild::readSome() {
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(out_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return Read::more;
    if (n < 0) readError_ = errno;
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

Result<DayAnswer> AnswerChild::finish() {
  const std::chrono::milliseconds left =
      std::max(std::chrono::milliseconds(0),
               std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()));
  // The end of the pipe comes as the child exits: waiting for it then costs nothing, and keeps our
  // SIGKILL from passing for the way it ended.
  std::optional<int> status = ended_ && !tooLong_ ? child_.waitFor(left) : std::nullopt;
  if (!status) {
    // Its pid stays ours until it is reaped, so the signal cannot reach another process.
    child_.signal(SIGKILL);
    child_.wait();
  }
  out_ = UniqueFd();
  const std::string what = "the answer child gave no answer";
  if (tooLong_)
    return fail(Error::failure(
        what, "it wrote more than " + std::to_string(kMaxAnswerBytes / 1024) + " KiB, which no answer is"));
  if (readError_ != 0) return fail(Error::system("cannot read the answer child's answer", readError_));
  if (!status) return fail(Error::failure(what, "no answer within " + spanText(limit_)));
  if (WIFSIGNALED(*status)) return fail(Error::failure(what, "it was ended by " + signalText(WTERMSIG(*status))));
  if (WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
    return fail(Error::failure(what, "it exited with status " + std::to_string(WEXITSTATUS(*status))));
  return parseAnswer(text_);
}

Result<DayAnswer> AnswerChild::waitFor() {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      readError_ = errno;
      break;
    }
    if (ready > 0 && readSome() == Read::done) break;
  }
  return finish();
}

}  // namespace vork::host
