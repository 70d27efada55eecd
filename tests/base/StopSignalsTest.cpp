// SIGTERM and SIGINT for a long-running program: the process's end while it starts, a byte on the
// loop's pipe once its loop listens.
#include "base/StopSignals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <cstdlib>

namespace {

using vork::StopSignals;

TEST(StopSignalsDeathTest, BeforeTheLoopListensEitherSignalEndsTheProcessWithZero) {
  for (const int signal : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          // Even when whoever started us blocked it.
          sigset_t blocked;
          sigemptyset(&blocked);
          sigaddset(&blocked, signal);
          sigprocmask(SIG_BLOCK, &blocked, nullptr);
          const auto stop = StopSignals::install();
          if (!stop) std::abort();
          ::raise(signal);
          std::abort();  // not reached
        },
        ::testing::ExitedWithCode(0), "")
        << signal;
  }
}

TEST(StopSignals, OnceTheLoopListensASignalIsAByteToRead) {
  auto stop = StopSignals::install();
  ASSERT_TRUE(stop);
  (*stop)->listen();
  EXPECT_FALSE((*stop)->take()) << "nothing came yet";
  ::raise(SIGTERM);
  ::raise(SIGINT);
  pollfd ready{(*stop)->fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 0), 1);
  EXPECT_TRUE((*stop)->take());
  EXPECT_FALSE((*stop)->take()) << "both taken at once";
  stop->reset();
  // The earlier handler is back.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
