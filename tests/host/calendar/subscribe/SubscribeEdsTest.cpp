// `VORKWidget calendar subscribe|status|unsubscribe` in the test host against an
// evolution-data-server of the test's own, read back through libecal by another process, as a
// calendar app reads it.
// EDS starts once for the suite (some seconds): the cases follow one another as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PrivateEds.h"
#include "StandInSystemctl.h"
#include "Subprocess.h"
#include "TestWidget.h"
#include "host/calendar/CalendarFeed.h"
#include "widget/Crew.h"
#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"
#include "widget/ShiftProvider.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::TestWidget;
using vork::widget::Crew;

// The summaries of our calendar's events on the Shanghai day `dayNumber` (days since 1970-01-01),
// as another process (a calendar app) reads them: one a line, or "<no source>".
std::vector<std::string> summariesOn(std::int64_t dayNumber) {
  const vork::cal::CivilDate d = vork::cal::civilFromDays(dayNumber);
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", static_cast<int>(d.year), d.month, d.day);
  const auto r = vork::testing::runProcess({EVENT_READER, day}, {.timeLimit = std::chrono::seconds(30)});
  if (r.exitCode != 0) return {"<" + r.err + ">"};
  std::vector<std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

class SubscribeWithEds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { eds_ = new vork::testing::PrivateEds(); }
  static void TearDownTestSuite() {
    EXPECT_TRUE(eds_->stop()) << "a process of EDS outlived its bus";
    delete eds_;
    eds_ = nullptr;
  }

  // `calendar ARGS...` on EDS's bus (this process's, while the fixture lives).
  vork::testing::ProcessResult calendar(std::vector<std::string> args,
                                        vork::testing::ProcessOptions options = {}) const {
    args.insert(args.begin(), "calendar");
    return widget_.run(std::move(args), std::move(options));
  }
  fs::path feedFile() const { return widget_.home().dataHome() / "VORKWidget" / "calendar" / "vork.ics"; }
  fs::path unitFolder() const { return widget_.home().path() / "config" / "systemd" / "user"; }

  static vork::testing::PrivateEds* eds_;
  TestWidget widget_;  // its home has no user service manager: the units are written only
};
vork::testing::PrivateEds* SubscribeWithEds::eds_ = nullptr;

std::string named(Crew crew) { return std::string(vork::widget::crewText(crew)); }

TEST_F(SubscribeWithEds, SubscribeChangeCrewStatusAndUnsubscribe) {
  // Today's crew and tomorrow's, as the span of the feed has both.
  const std::int64_t today = vork::widget::shanghaiDay(ShiftProvider::systemNow());
  const Crew mine = vork::widget::crewOn(vork::widget::shanghaiNoon(today));
  const Crew next = vork::widget::crewOn(vork::widget::shanghaiNoon(today + 1));

  const auto subscribed = calendar({"subscribe", "--crew", named(mine)});
  ASSERT_EQ(subscribed.exitCode, 0) << subscribed.err;
  EXPECT_TRUE(subscribed.out.starts_with("calendar subscribed: VORK " + named(mine) + ", ")) << subscribed.out;
  EXPECT_NE(subscribed.out.find("systemctl --user enable --now vork-calendar.timer"), std::string::npos)
      << subscribed.out;
  EXPECT_TRUE(fs::is_regular_file(feedFile()));
  EXPECT_TRUE(fs::exists(unitFolder() / "vork-calendar.service"));
  EXPECT_TRUE(fs::exists(unitFolder() / "vork-calendar.timer"));
  EXPECT_EQ(summariesOn(today), std::vector<std::string>{named(mine)});  // a day of the crew
  EXPECT_EQ(summariesOn(today + 1), std::vector<std::string>{});         // a day not of it

  // Again with the next crew: the same source, renamed, with that crew's days.
  const auto updated = calendar({"subscribe", "--crew", named(next)});
  ASSERT_EQ(updated.exitCode, 0) << updated.err;
  EXPECT_TRUE(updated.out.starts_with("calendar updated: VORK " + named(next) + ", ")) << updated.out;
  EXPECT_EQ(summariesOn(today), std::vector<std::string>{});
  EXPECT_EQ(summariesOn(today + 1), std::vector<std::string>{named(next)});

  const auto status = calendar({"status"});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_NE(status.out.find("calendar subscribed: VORK " + named(next) + "\n"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("  daily refresh: written but not enabled"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("  evolution-data-server: VORK " + named(next) + ", read-only, "), std::string::npos)
      << status.out;

  const auto gone = calendar({"unsubscribe"});
  EXPECT_EQ(gone.exitCode, 0) << gone.err;
  EXPECT_EQ(gone.out, "calendar unsubscribed\n");
  EXPECT_EQ(summariesOn(today), std::vector<std::string>{"<no source>"});
  EXPECT_FALSE(fs::exists(feedFile().parent_path())) << "no file";
  EXPECT_FALSE(fs::exists(unitFolder() / "vork-calendar.service")) << "no units";
  EXPECT_FALSE(fs::exists(unitFolder() / "vork-calendar.timer"));
  const auto after = calendar({"status"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.out, "calendar not subscribed\n  evolution-data-server: no calendar of ours\n");
  EXPECT_EQ(calendar({"unsubscribe"}).out, "calendar unsubscribed (none was subscribed)\n");

  // And once more, every crew's days, with the factory that read the removed file still running.
  const auto again = calendar({"subscribe"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(again.out.starts_with("calendar subscribed: VORK 班次, ")) << again.out;
  EXPECT_EQ(summariesOn(today), std::vector<std::string>{named(mine)});
  EXPECT_EQ(summariesOn(today + 1), std::vector<std::string>{named(next)});
  EXPECT_EQ(calendar({"unsubscribe"}).exitCode, 0);
}

// With a user service manager (a stand-in systemctl), the timer is enabled and started, and said to
// be on only once the manager says it is active; unsubscribing stops and disables it.
TEST_F(SubscribeWithEds, TheManagerStartsTheDailyRefreshAndUnsubscribeStopsIt) {
  const vork::testing::StandInSystemctl systemctl(0);
  const vork::testing::ProcessOptions withManager{.setEnv = {systemctl.pathVariable()}};
  const auto on = calendar({"subscribe"}, withManager);
  ASSERT_EQ(on.exitCode, 0) << on.err;
  EXPECT_NE(on.out.find("\ndaily refresh on: vork-calendar.timer, just after midnight Shanghai time\n"),
            std::string::npos)
      << on.out;
  EXPECT_NE(systemctl.calls().find("--user --quiet daemon-reload\n--user --quiet enable --now vork-calendar.timer\n"
                                   "--user --quiet is-active vork-calendar.timer\n"),
            std::string::npos)
      << systemctl.calls();
  const auto off = calendar({"unsubscribe"}, withManager);
  EXPECT_EQ(off.exitCode, 0) << off.err;
  EXPECT_NE(systemctl.calls().find("--user --quiet disable --now vork-calendar.timer\n"), std::string::npos)
      << systemctl.calls();
}

// The daily run on the first day of a month: a file of an older span is written anew, and the
// calendar shows today's event from it at once.
TEST_F(SubscribeWithEds, RefreshShowsTodaysSpan) {
  const std::int64_t today = vork::widget::shanghaiDay(ShiftProvider::systemNow());
  const Crew mine = vork::widget::crewOn(vork::widget::shanghaiNoon(today));
  ASSERT_EQ(calendar({"subscribe", "--crew", named(mine)}).exitCode, 0);
  const vork::cal::CivilDate old = vork::cal::civilFromDays(today - 400);
  vork::testing::writeFile(feedFile(), vork::host::calendarFeed({old, old, mine}));
  const auto rewritten = calendar({"refresh"});
  EXPECT_EQ(rewritten.exitCode, 0) << rewritten.err;
  EXPECT_EQ(rewritten.err, "");
  EXPECT_TRUE(rewritten.out.starts_with("calendar refreshed: VORK " + named(mine) + ", ")) << rewritten.out;
  EXPECT_EQ(summariesOn(today), std::vector<std::string>{named(mine)});
  EXPECT_EQ(calendar({"unsubscribe"}).exitCode, 0);
}

// An app that holds our calendar open across an unsubscribe and a new subscribe (one that, unlike
// GNOME Shell, does not let go of a removed calendar) keeps EDS's old backend, which cannot read the
// new file: subscribe says so in one line, exits 1 and keeps the file for the new source, which
// shows the new days once the app has let go.
TEST_F(SubscribeWithEds, SubscribingAgainWhileAnAppHoldsTheOldCalendar) {
  const std::int64_t today = vork::widget::shanghaiDay(ShiftProvider::systemNow());
  const Crew mine = vork::widget::crewOn(vork::widget::shanghaiNoon(today));
  const Crew next = vork::widget::crewOn(vork::widget::shanghaiNoon(today + 1));
  ASSERT_EQ(calendar({"subscribe", "--crew", named(mine)}).exitCode, 0);
  const vork::cal::CivilDate d = vork::cal::civilFromDays(today);
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", static_cast<int>(d.year), d.month, d.day);
  auto app = std::make_unique<vork::testing::ChildProcess>(std::vector<std::string>{EVENT_READER, day, "--hold"},
                                                           std::vector<std::string>{});
  ASSERT_EQ(app->nextLine(std::chrono::seconds(20)), named(mine));
  ASSERT_EQ(app->nextLine(std::chrono::seconds(20)), "held");
  ASSERT_EQ(calendar({"unsubscribe"}).exitCode, 0);

  const auto again = calendar({"subscribe", "--crew", named(next)});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("did not read"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("the calendar's file is kept"), std::string::npos) << again.err;
  EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
  EXPECT_TRUE(fs::is_regular_file(feedFile())) << "kept for the source";

  app.reset();  // the app lets go
  EXPECT_EQ(summariesOn(today + 1), std::vector<std::string>{named(next)});
  EXPECT_EQ(calendar({"unsubscribe"}).exitCode, 0);
}

}  // namespace
