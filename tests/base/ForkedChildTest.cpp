// A short-lived forked child: what it writes comes back whole, and it never outlives its owner.
#include "base/ForkedChild.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>

#include "base/WriteAll.h"

namespace {

using vork::ForkedChild;

TEST(ForkedChild, WhatTheChildWritesComesBackWithItsStatus) {
  // More than a pipe holds at once: the parent must read while the child writes.
  const std::string sent(200 * 1024, 'x');
  auto child = ForkedChild::start([&sent](int out) { return vork::writeAll(out, sent) ? 7 : 1; });
  ASSERT_TRUE(child) << child.error().message();
  const auto got = child->readAll(sent.size());
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, sent);
  const int status = child->wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

TEST(ForkedChild, AChildThatWritesTooMuchOrThrowsIsNoAnswer) {
  auto loud = ForkedChild::start([](int out) { return vork::writeAll(out, std::string(100, 'x')) ? 0 : 1; });
  ASSERT_TRUE(loud);
  EXPECT_FALSE(loud->readAll(99));

  auto thrower = ForkedChild::start([](int) -> int { throw std::runtime_error("no"); });
  ASSERT_TRUE(thrower);
  const int status = thrower->wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(ForkedChild, AStuckChildIsKilledAndReapedWithItsOwner) {
  pid_t pid = 0;
  {
    auto child = ForkedChild::start([](int out) {
      const std::string self = std::to_string(::getpid());
      (void)vork::writeAll(out, self + "\n");
      for (;;) ::pause();
      return 0;
    });
    ASSERT_TRUE(child);
    std::string line;
    char c = 0;
    while (::read(child->fd(), &c, 1) == 1 && c != '\n') line += c;
    pid = std::stoi(line);
  }  // the owner goes here
  // Reaped: the pid is no child of ours any more.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
