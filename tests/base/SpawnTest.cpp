#include "base/Spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "base/UniqueFd.h"

namespace {

// The child's blocked signals as /proc shows them (the hex mask of its SigBlk line).
// Everything the pipe's other ends write, to its end.
std::string readToEnd(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

std::string blockedInChild(vork::SignalMask mask) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "no pipe";
  vork::UniqueFd readEnd(ends[0]);
  vork::UniqueFd writeEnd(ends[1]);
  auto started =
      vork::spawnChild({"/bin/grep", "^SigBlk:", "/proc/self/status"}, {.outTo = writeEnd.get(), .mask = mask});
  if (!started) return started.error().message();
  vork::Child child = std::move(*started);
  writeEnd = vork::UniqueFd();
  const std::string text = readToEnd(readEnd.get());
  child.wait();
  return text.substr(text.find_first_of("0123456789abcdef"), 16);
}

TEST(Spawn, AChildStartsWithThisProcesssBlockedSignalsOrWithNone) {
  sigset_t usr1, previous;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &previous);
  const std::string inherited = blockedInChild(vork::SignalMask::inherited);
  const std::string cleared = blockedInChild(vork::SignalMask::cleared);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  // Signal n is bit n - 1 of the mask.
  EXPECT_TRUE(std::stoull(inherited, nullptr, 16) & (1ull << (SIGUSR1 - 1))) << inherited;
  EXPECT_EQ(cleared, "0000000000000000");
}

enum class HandedAt { anotherNumber, itsOwnNumber };

// What the child wrote on a pipe's write end that it was handed.
std::string writtenOnHanded(HandedAt where) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "no pipe";
  vork::UniqueFd readEnd(ends[0]);
  vork::UniqueFd writeEnd(ends[1]);
  const int at = where == HandedAt::itsOwnNumber ? writeEnd.get() : 7;
  auto started = vork::spawnChild({"/bin/sh", "-c", "echo handed >&" + std::to_string(at)},
                                  {.handed = {{.from = writeEnd.get(), .at = at}}});
  if (!started) return started.error().message();
  vork::Child child = std::move(*started);
  writeEnd = vork::UniqueFd();
  const std::string text = readToEnd(readEnd.get());
  child.wait();
  return text;
}

// A descriptor that closes on exec here is open in the child at the number it was handed at, its
// own number too (where dup2 has nothing to copy).
TEST(Spawn, AChildGetsAHandedDescriptorAtItsNumber) {
  EXPECT_EQ(writtenOnHanded(HandedAt::anotherNumber), "handed\n");
  EXPECT_EQ(writtenOnHanded(HandedAt::itsOwnNumber), "handed\n");
}

}  // namespace
