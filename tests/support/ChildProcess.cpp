/*
 * Starts a program and lets a test read its stdout by line, signal it, await its end and read its
 * stderr back. The constructor turns the options into descriptors for spawnChild. nextLine then
 * feeds buffer_ from the pipe, while errors() reads the in-memory file from its start at each
 * call.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace vork::testing {

using Clock = std::chrono::steady_clock;

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  SpawnSetup setup{.lookup = options.lookup, .setEnv = options.setEnv, .unsetEnv = options.unsetEnv};
  // Declared outside the switch to stay open until the spawn; it closes with the constructor, so
  // that nextLine can see the child's end of stream.
  UniqueFd writeEnd;
  switch (options.output) {
    case ChildOutput::lines: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
      out_ = UniqueFd(ends[0]);
      writeEnd = UniqueFd(ends[1]);
      setup.outTo = writeEnd.get();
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
  auto started = spawnChild(argv, setup);
  if (!started) throw std::runtime_error(started.error().message());
  child_ = std::move(*started);
}

std::optional<std::string> ChildProcess::nextLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Buffered text goes first: after one read of "a\nb\nc", two calls return "a" and "b" without
    // touching the pipe. "c" waits for its newline, and is not returned if the stream ends before
    // one.
    if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (!out_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_.get(), POLLIN, 0};
    // A time-out or an interrupted call goes round again, where the deadline decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_.get(), chunk, sizeof chunk);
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

// Does not go on to a stronger signal: when this returns nothing, the child is still running.
std::optional<int> ChildProcess::stop(int s, std::chrono::milliseconds limit) {
  signal(s);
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
