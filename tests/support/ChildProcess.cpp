/*
 * Starts a program for a test, then reads its output as lines against a deadline, signals it and
 * waits for its exit. The constructor turns the options into a SpawnSetup, opens the pipe or
 * in-memory file it names, and throws if a step fails. After that, nextLine moves bytes from out_
 * through buffer_, errors rereads err_ from its start, and the signal and exit calls go through
 * child_.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace vork::testing {

namespace {

using Clock = std::chrono::steady_clock;

// argv as given, or run by setpriv, which sets what the options ask for and then executes it (the
// same process: the pid is the program's). One setpriv for both: a change of user clears a death
// signal set before it.
std::vector<std::string> commandFor(const std::vector<std::string>& argv, const ChildOptions& options) {
  const bool otherUser = options.user.has_value();
  const bool diesWithThisProcess = options.end == ChildEnd::withThisProcess;
  if (!otherUser && !diesWithThisProcess) return argv;
  std::vector<std::string> command{"/usr/bin/setpriv"};
  if (otherUser) {
    const std::string id = std::to_string(*options.user);
    command.push_back("--reuid=" + id);
    command.push_back("--regid=" + id);
    command.push_back("--clear-groups");
  }
  if (diesWithThisProcess) command.push_back("--pdeathsig=SIGKILL");
  // Ends setpriv's own options, so a dash at the start of an argument in argv is not taken for
  // one. User 1000 and {"prog", "-x"} give: setpriv --reuid=1000 --regid=1000 --clear-groups --
  // prog -x.
  command.push_back("--");
  for (const std::string& arg : argv) command.push_back(arg);
  return command;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  SpawnSetup setup{
      .lookup = options.lookup, .base = options.base, .setEnv = options.setEnv, .unsetEnv = options.unsetEnv};
  // Lives until the constructor returns, past spawnChild. This process's copy must then close, or
  // nextLine would never see end of file once the program's copies are gone.
  UniqueFd writeEnd;
  switch (options.output) {
    case ChildOutput::lines: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
      out_ = UniqueFd(ends[0]);
      writeEnd = UniqueFd(ends[1]);
      if (options.linesFrom == 1)
        setup.outTo = writeEnd.get();
      else
        setup.handed.push_back({.from = writeEnd.get(), .at = options.linesFrom});
      break;
    }
    case ChildOutput::discarded:
      setup.out = ChildStream::discarded;
      break;
  }
  switch (options.errors) {
    case ChildErrors::inherited:
      break;
    case ChildErrors::kept:
      err_ = UniqueFd(::memfd_create("child-stderr", MFD_CLOEXEC));
      if (!err_) throw std::runtime_error("memfd_create failed");
      setup.errTo = err_.get();
      break;
  }
  auto started = spawnChild(commandFor(argv, options), setup);
  if (!started) throw std::runtime_error(started.error().message());
  child_ = std::move(*started);
}

std::optional<std::string> ChildProcess::nextLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // The buffer comes before the descriptor and the clock, so lines already read are returned
    // even after closeOutput or with a limit of zero. One read of "a\nb\nc" serves two calls; "c"
    // waits for its newline.
    if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (!out_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Also keeps a negative timeout from poll, which would wait without limit.
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_.get(), POLLIN, 0};
    // A timeout and an interrupted poll both go round again, where the deadline decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_.get(), chunk, sizeof chunk);
    // At end of file, text without a final newline stays in buffer_ and is not returned as a line.
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildProcess::signal(int s) const { child_.signal(s); }

std::optional<int> ChildProcess::exitWithin(std::chrono::milliseconds limit) {
  const auto status = child_.waitFor(limit);
  if (!status) return std::nullopt;
  return exitCode(*status);
}

std::optional<int> ChildProcess::stop(int s, std::chrono::milliseconds limit) {
  signal(s);
  // When the limit passes first, the result is empty and no stronger signal follows; the caller
  // may call stop again with another.
  return exitWithin(limit);
}

std::string ChildProcess::errors() const {
  std::string text;
  if (!err_) return text;
  char chunk[4096];
  ssize_t n = 0;
  // The file offset is shared with the child, whose writes move it: pread leaves it where it is.
  for (off_t at = 0; (n = ::pread(err_.get(), chunk, sizeof chunk, at)) > 0; at += n)
    text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

}  // namespace vork::testing
