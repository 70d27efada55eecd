// The day loop in its world on Linux, through its own entry point: a poll that fails ends it with
// errno, and a download that failed in the answer's child reaches the view with its reason. The
// child is the status-bar test host beside this program (see AnswerChild), on the test's site.
#include "host/days/SystemWorld.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "base/UniqueFd.h"
#include "host/days/DayLoop.h"
#include "time/MomentText.h"

namespace {

using namespace std::chrono_literals;
using vork::host::DayView;
using vork::host::DayWake;
using vork::host::ShowWhen;
using vork::host::SystemWorld;

// Shows nothing; keeps the failures it is told of, and says on a pipe that one came.
struct FailureView : DayView {
  std::vector<std::string> failures;
  int told = -1;  // the pipe's write end
  bool show(const ShiftEntry&, ShowWhen) override { return true; }
  void failed(const vork::Error& reason) override {
    failures.push_back(reason.message());
    if (told >= 0) (void)!::write(told, "x", 1);
  }
};

// The test host's lunar source: the test's site, a suite of its own.
void useSite(const std::string& origin) {
  ::setenv("VORK_TEST_LUNAR_ORIGIN", origin.c_str(), 1);
  ::setenv("VORK_TEST_LUNAR_SUITE", "group.vork.mirtal.widget", 1);
  ::setenv("VORK_TEST_LUNAR_TIMEOUT", "10", 1);
  vork::testing::bypassProxies();
}

TEST(SystemWorld, APollThatFailsEndsTheLoopWithErrno) {
  const vork::testing::LoopbackServer site([](httplib::Server&, vork::testing::LoopbackServer&) {});
  useSite(site.origin());
  auto world = SystemWorld::open(ShiftProvider{}, std::nullopt, [](std::span<pollfd>, int) {
    errno = EBADF;
    return -1;
  });
  ASSERT_TRUE(world) << world.error().message();
  FailureView view;
  const auto ran = runDays(**world, view);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "cannot wait for the day's events: Bad file descriptor");
}

TEST(SystemWorld, TheViewHearsWhyTheChildsDownloadFailed) {
  const vork::testing::LoopbackServer site([](httplib::Server& s, vork::testing::LoopbackServer&) {
    s.Get("/assets/v2/data/lunar/2026-12.json", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>Not Found</html>", "text/html");
    });
  });
  useSite(site.origin());
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const vork::UniqueFd toldRead(ends[0]);
  const vork::UniqueFd toldWrite(ends[1]);
  auto world = SystemWorld::open(ShiftProvider{}, *vork::cal::parseMoment("2026-12-16T09:00:00+08:00"));
  ASSERT_TRUE(world) << world.error().message();
  // The loop ends once the view was told.
  (*world)->watch({.fd = toldRead.get(), .events = POLLIN, .beforeWait = {}, .ready = [](short) {
                     return std::optional<DayWake>(DayWake::stop);
                   }});
  FailureView view;
  view.told = toldWrite.get();
  const auto ran = runDays(**world, view);
  ASSERT_TRUE(ran) << ran.error().message();
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(view.failures[0], "cannot download " + site.origin() + "/assets/v2/data/lunar/2026-12.json: HTTP 404");
}

}  // namespace
