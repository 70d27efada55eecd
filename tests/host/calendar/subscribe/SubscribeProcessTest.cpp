// `VORKWidget calendar subscribe|unsubscribe|status|refresh` in the test host, in a scratch home
// without a user service manager, on a private session bus where no evolution-data-server can be
// started (or on no bus at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "host/calendar/CalendarFeed.h"
#include "time/MomentArg.h"
#include "widget/ShiftProvider.h"

namespace {

namespace fs = std::filesystem;
using vork::host::calendarFeed;
using vork::host::defaultFeedRange;
using vork::testing::PrivateBus;
using vork::testing::ProcessResult;
using vork::testing::TestWidget;
using vork::widget::Crew;

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class CalendarWithoutEds : public ::testing::Test {
 protected:
  // `calendar ARGS...` on the test's bus, or on none when `bus` is empty.
  ProcessResult calendar(std::vector<std::string> args, const std::string& bus) const {
    args.insert(args.begin(), "calendar");
    vork::testing::ProcessOptions options;
    if (bus.empty())
      options.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"};
    else
      options.setEnv = {"DBUS_SESSION_BUS_ADDRESS=" + bus};
    return widget_.run(std::move(args), options);
  }
  ProcessResult calendar(std::vector<std::string> args) const { return calendar(std::move(args), bus_.address()); }

  fs::path feedFile() const { return widget_.home().dataHome() / "VORKWidget" / "calendar" / "vork.ics"; }
  fs::path unitFolder() const { return widget_.home().path() / "config" / "systemd" / "user"; }

  PrivateBus bus_;  // no activation: nothing can start evolution-data-server on it
  TestWidget widget_;
};

TEST_F(CalendarWithoutEds, SubscribeAndStatusAreOneLineAndStatus1AndWriteNothing) {
  for (const std::string& bus : {bus_.address(), std::string()}) {
    const auto subscribe = calendar({"subscribe", "--crew", "乙班"}, bus);
    EXPECT_EQ(subscribe.exitCode, 1) << subscribe.err;
    EXPECT_EQ(subscribe.out, "");
    EXPECT_NE(subscribe.err.find("evolution-data-server"), std::string::npos) << subscribe.err;
    EXPECT_EQ(lines(subscribe.err), 1) << subscribe.err;
    EXPECT_FALSE(fs::exists(feedFile().parent_path())) << "no file";
    EXPECT_FALSE(fs::exists(unitFolder())) << "no units";

    const auto status = calendar({"status"}, bus);
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_EQ(status.out, "calendar not subscribed\n");
    EXPECT_NE(status.err.find("evolution-data-server"), std::string::npos) << status.err;
    EXPECT_EQ(lines(status.err), 1) << status.err;
  }
}

TEST_F(CalendarWithoutEds, RefreshWithoutASubscriptionDoesNothing) {
  const auto r = calendar({"refresh"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "calendar not subscribed: nothing to refresh\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(feedFile().parent_path()));
}

// The daily run: the file of an older span is written for today's, with the crew the file names;
// EDS, not there now, reads it when it starts. A run on a day that changes nothing writes nothing.
TEST_F(CalendarWithoutEds, RefreshRewritesTheFileForTodaysSpanKeepingItsCrew) {
  const auto old = calendarFeed({*vork::cal::dateArg("2025-01-01"), *vork::cal::dateArg("2025-02-28"), Crew::yi});
  fs::create_directories(feedFile().parent_path());
  vork::testing::writeFile(feedFile(), old);

  auto before = defaultFeedRange(ShiftProvider::systemNow());
  const auto r = calendar({"refresh"});
  auto after = defaultFeedRange(ShiftProvider::systemNow());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("calendar refreshed: VORK 乙班, ")) << r.out;
  EXPECT_NE(r.err.find("evolution-data-server"), std::string::npos) << r.err;
  EXPECT_EQ(lines(r.err), 1) << r.err;
  before.crew = after.crew = Crew::yi;
  const std::string now = vork::testing::readFile(feedFile());
  EXPECT_TRUE(now == calendarFeed(before) || now == calendarFeed(after));  // a month may turn meanwhile

  const auto again = calendar({"refresh"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(again.out.starts_with("calendar current: VORK 乙班, ")) << again.out;
  EXPECT_EQ(again.err, "") << "the factory is not asked when nothing changed";
}

TEST_F(CalendarWithoutEds, RefreshRefusesAFileThatIsNotOurs) {
  fs::create_directories(feedFile().parent_path());
  vork::testing::writeFile(feedFile(), "BEGIN:VCALENDAR\r\nPRODID:-//Other//EN\r\nEND:VCALENDAR\r\n");
  const auto r = calendar({"refresh"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no calendar the widget wrote"), std::string::npos) << r.err;
  EXPECT_EQ(vork::testing::readFile(feedFile()), "BEGIN:VCALENDAR\r\nPRODID:-//Other//EN\r\nEND:VCALENDAR\r\n");
}

// A link at the file's name is refused before EDS is even asked, and left as it is.
TEST_F(CalendarWithoutEds, ALinkAtTheFilesNameIsRefusedAndLeft) {
  const fs::path mine = widget_.home().path() / "mine.ics";
  vork::testing::writeFile(mine, "the user's own\n");
  fs::create_directories(feedFile().parent_path());
  fs::create_symlink(mine, feedFile());
  for (const char* verb : {"subscribe", "refresh", "status"}) {
    const auto r = calendar({verb});
    EXPECT_EQ(r.exitCode, 1) << verb;
    EXPECT_NE(r.err.find("is a symbolic link"), std::string::npos) << verb << ": " << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_TRUE(fs::is_symlink(feedFile())) << verb;
    EXPECT_EQ(vork::testing::readFile(mine), "the user's own\n") << verb;
  }
}

// Without EDS, unsubscribe still removes what is the widget's own, and says that the source in
// EDS's registry could not be removed.
TEST_F(CalendarWithoutEds, UnsubscribeRemovesTheFileAndUnitsAndSaysTheSourceIsLeft) {
  fs::create_directories(feedFile().parent_path());
  vork::testing::writeFile(feedFile(), calendarFeed(defaultFeedRange(ShiftProvider::systemNow())));
  fs::create_directories(unitFolder() / "timers.target.wants");
  vork::testing::writeFile(unitFolder() / "vork-calendar.service", "[Service]\n");
  vork::testing::writeFile(unitFolder() / "vork-calendar.timer", "[Timer]\n");
  fs::create_symlink(unitFolder() / "vork-calendar.timer",
                     unitFolder() / "timers.target.wants" / "vork-calendar.timer");
  const auto r = calendar({"unsubscribe"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("evolution-data-server"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the file and the timer are removed"), std::string::npos) << r.err;
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_FALSE(fs::exists(feedFile().parent_path()));
  EXPECT_FALSE(fs::exists(unitFolder() / "vork-calendar.service"));
  EXPECT_FALSE(fs::exists(unitFolder() / "vork-calendar.timer"));
  EXPECT_FALSE(fs::is_symlink(unitFolder() / "timers.target.wants" / "vork-calendar.timer"));
}

TEST(CalendarSubscribeCli, BadInputIsAUsageError) {
  const TestWidget widget;
  const vork::testing::UsageCase cases[] = {
      {{"calendar", "subscribe", "--crew", "丁班"}, "'丁班'"},
      {{"calendar", "subscribe", "--crew", "乙班", "--crew", "甲班"}, "--crew"},
      {{"calendar", "subscribe", "--from", "2026-01-01"}, "--from"},
      {{"calendar", "unsubscribe", "now"}, "now"},
      {{"calendar", "status", "--json"}, "--json"},
      {{"calendar", "refresh", "--crew", "乙班"}, "--crew"},
  };
  expectUsageErrors(widget, cases, {.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"}});
  EXPECT_FALSE(fs::exists(widget.home().dataHome() / "VORKWidget"));
}

}  // namespace
