/*
 * Ends a test program when a case, or the set-up or tear-down of its environments, outlasts a
 * limit. The gtest events arm and disarm running_ under mutex_ and wake the watching thread, which
 * sleeps until the deadline computed from the start time. Once that has passed, expire writes one
 * line to stderr and leaves the process.
 */
#include "CaseDeadline.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Awaiting.h"

namespace vork::testing {

CaseDeadline::CaseDeadline(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}

CaseDeadline::~CaseDeadline() {
  {
    // Set under the lock, so that the change cannot fall between the watcher's look at ending_ and
    // its sleep, where the notification would be lost.
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void CaseDeadline::OnEnvironmentsSetUpStart(const ::testing::UnitTest&) { arm("the set-up of the test environments"); }
void CaseDeadline::OnEnvironmentsSetUpEnd(const ::testing::UnitTest&) { disarm(); }
void CaseDeadline::OnTestStart(const ::testing::TestInfo& test) {
  arm(std::string(test.test_suite_name()) + "." + test.name());
}
void CaseDeadline::OnTestEnd(const ::testing::TestInfo&) { disarm(); }
void CaseDeadline::OnEnvironmentsTearDownStart(const ::testing::UnitTest&) {
  arm("the tear-down of the test environments");
}
void CaseDeadline::OnEnvironmentsTearDownEnd(const ::testing::UnitTest&) { disarm(); }

void CaseDeadline::arm(std::string name) {
  {
    const std::lock_guard lock(mutex_);
    running_ = Running{std::move(name), Clock::now()};
  }
  changed_.notify_one();
}

void CaseDeadline::disarm() {
  {
    const std::lock_guard lock(mutex_);
    running_.reset();
  }
  changed_.notify_one();
}

void CaseDeadline::watch() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!running_) {
      changed_.wait(lock);
      continue;
    }
    // Woken early (a case ended, another began) the loop looks again at whatever runs now.
    const auto deadline = running_->start + limit_;
    // Called with mutex_ held and never returns: a case that ends at this moment blocks in disarm,
    // and running_ stays as it is while the line is built.
    if (Clock::now() >= deadline) expire(*running_);
    // The lock is released during the sleep and running_ may be reset, so the deadline is a local
    // value.
    changed_.wait_until(lock, deadline);
  }
}

void CaseDeadline::expire(const Running& running) const {
  const auto ran = std::chrono::duration<double>(Clock::now() - running.start).count();
  const std::string awaited = awaitedNow();
  // Holds only numbers and fixed text; the case's name, of any length, is joined to it as a
  // string.
  char head[128];
  std::snprintf(head, sizeof head, " still running after %.1f s (the limit for one case: %lld s); ", ran,
                static_cast<long long>(limit_.count()));
  const std::string line = "[ TIMEOUT  ] " + running.name + head +
                           (awaited.empty() ? "it was in no named wait" : "it was waiting for: " + awaited) + "\n";
  // The tests' thread is stuck, maybe holding stdio's locks: straight to the file descriptor.
  for (std::string_view left = line; !left.empty();) {
    const ssize_t n = ::write(STDERR_FILENO, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  ::_exit(1);
}

std::optional<std::chrono::seconds> caseLimit(std::chrono::seconds fallback) {
  std::chrono::seconds limit = fallback;
  if (const char* text = std::getenv("VORK_TEST_CASE_LIMIT")) {
    const std::string_view value(text);
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // from_chars stops without an error at the first character that does not fit: "2s" gives 2
    // with end at the "s", so only the comparison with the end refuses it.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || seconds < 0)
      throw std::runtime_error("VORK_TEST_CASE_LIMIT must be a number of seconds (0 for none), not \"" +
                               std::string(value) + "\"");
    limit = std::chrono::seconds(seconds);
  }
  // A fallback of zero means no limit too.
  if (limit <= std::chrono::seconds::zero()) return std::nullopt;
  return limit;
}

}  // namespace vork::testing
