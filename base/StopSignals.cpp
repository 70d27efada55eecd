#include "base/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vork {
namespace {

// What the handler reaches. A signal handler can reach nothing but what lives for the whole
// process, so these two are the one place the tree keeps state of its own outside an object.
std::atomic<int> gStopPipe{-1};       // the pipe's write end while someone listens, else -1
std::atomic<bool> gInstalled{false};  // one instance at a time
static_assert(std::atomic<int>::is_always_lock_free);

void onStop(int) {
  const int fd = gStopPipe.load();
  if (fd < 0) ::_exit(0);  // still starting: there is nothing to end but the process
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a stop; the write end never blocks.
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT};

}  // namespace

StopSignals::StopSignals(UniqueFd read, UniqueFd write) : read_(std::move(read)), write_(std::move(write)) {}

Result<std::unique_ptr<StopSignals>> StopSignals::install() {
  if (gInstalled.exchange(true)) fatal("StopSignals installed twice");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    gInstalled = false;
    return fail(Error::system("cannot make a pipe for the signals that end the program"));
  }
  std::unique_ptr<StopSignals> stop(new StopSignals(UniqueFd(ends[0]), UniqueFd(ends[1])));
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 2; ++i) {
    ::sigaction(kSignals[i], &action, &stop->previous_[i]);
    // A mask inherited from whoever started us must not keep them away.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, kSignals[i]);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  }
  return stop;
}

StopSignals::~StopSignals() {
  gStopPipe = -1;
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  gInstalled = false;
}

void StopSignals::listen() { gStopPipe = write_.get(); }

bool StopSignals::take() {
  bool came = false;
  char bytes[64];
  while (::read(read_.get(), bytes, sizeof bytes) > 0) came = true;
  return came;
}

}  // namespace vork
