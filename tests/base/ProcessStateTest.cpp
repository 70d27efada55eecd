/*
 * Checks how a process is watched through a pidfd, from a running child to one already reaped, and
 * what a failed open reports. The child blocks reading a pipe, so the test decides when it ends by
 * closing the write end. Order matters: watch first, then end the child, then reap it.
 */
#include "base/ProcessState.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "base/Spawn.h"

namespace {

// Whether `fd` is readable within `limitMs`.
bool readableWithin(int fd, int limitMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, limitMs) == 1 && (p.revents & POLLIN);
}

TEST(ProcessState, AWatchedProcesssPidfdBecomesReadableWhenItEndsAndNoneIsLeftOnceItIsReaped) {
  // O_CLOEXEC keeps the write end out of the child; a copy there would hold the pipe open and its
  // read would never see the end.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  vork::UniqueFd readEnd(ends[0]);
  vork::UniqueFd writeEnd(ends[1]);
  // It runs until its stdin closes.
  auto child = vork::spawnChild({"/bin/sh", "-c", "read line"}, {.inFrom = readEnd.get()});
  ASSERT_TRUE(child) << child.error().message();
  readEnd = vork::UniqueFd();

  auto watched = vork::watchProcess(child->pid());
  ASSERT_TRUE(watched) << watched.error().message();
  const auto* running = std::get_if<vork::RunningProcess>(&*watched);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->pid, child->pid());
  EXPECT_FALSE(readableWithin(running->pidfd.get(), 0)) << "readable while it still runs";

  writeEnd = vork::UniqueFd();
  EXPECT_TRUE(readableWithin(running->pidfd.get(), 10'000)) << "its end never reached the pidfd";
  const pid_t pid = child->pid();
  // Until this reaps it, the ended child still holds its pid as a zombie; NoProcess is expected
  // only afterwards.
  child->wait();
  const auto after = vork::watchProcess(pid);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_TRUE(std::holds_alternative<vork::NoProcess>(*after));
}

TEST(ProcessState, APidfdThatCannotBeHadSaysWhy) {
  const struct {
    pid_t pid;
    const char* message;
  } cases[] = {
      {-1, "cannot watch process -1: Invalid argument"},                 // no process has a negative number
      {0x3fffffff, "cannot watch process 1073741823: No such process"},  // above any pid_max
  };
  for (const auto& c : cases) {
    const auto fd = vork::openPidfd(c.pid);
    ASSERT_FALSE(fd) << c.pid;
    EXPECT_EQ(fd.error().message(), c.message);
  }
}

}  // namespace
