#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Subprocess.h"
#include "TestWidget.h"

namespace {

using vork::testing::ProcessOptions;
using vork::testing::ProcessResult;

// The host lives only for this call. The result is returned by value, so nothing the tests read
// afterwards depends on it.
ProcessResult widget(std::vector<std::string> args, ProcessOptions options = {}) {
  const vork::testing::TestWidget host;
  return host.run(std::move(args), std::move(options));
}

// Both ends of the range are listed, so these two dates give four lines. The month loses its
// leading zero and the day keeps it (1-01), and the three crews go on in turn across the new year.
TEST(WidgetCli, ScheduleListsOneTabSeparatedLinePerShanghaiDay) {
  const auto r = widget({"schedule", "2021-12-30", "2022-01-02"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "2021-12-30\t周四\t12-30\t丙班\n"
            "2021-12-31\t周五\t12-31\t乙班\n"
            "2022-01-01\t周六\t1-01\t甲班\n"
            "2022-01-02\t周日\t1-02\t丙班\n");
}

TEST(WidgetCli, ScheduleAsJson) {
  // FROM may equal TO: that is one day, printed as a bare object on its own line and not as an
  // array. The crew fits the list above: 64 days after 2022-01-02 is one step on in a turn of
  // three, from 丙班 to 乙班.
  const auto r = widget({"schedule", "2022-03-07", "2022-03-07", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{\"day\":\"2022-03-07\",\"week\":\"周一\",\"solar\":\"3-07\",\"shift\":\"乙班\"}\n");
}

TEST(WidgetCli, ScheduleCoversDaylightSavingYears) {
  // 1988 had daylight saving in Shanghai; the days themselves stay one line each.
  const auto r = widget({"schedule", "1988-04-16", "1988-04-18"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The clocks went forward on 17 April, which had 23 hours. Stepping by 24 hours from its
  // midnight would land at 01:00 on the 18th, so days have to be counted as dates.
  EXPECT_EQ(r.out, "1988-04-16\t周六\t4-16\t乙班\n1988-04-17\t周日\t4-17\t甲班\n1988-04-18\t周一\t4-18\t丙班\n");
}

TEST(WidgetCli, EntryForEachMomentInOrder) {
  // The first moment is 23:59:59 on Sunday in Shanghai. The other two are the same instant one
  // second later, written with an offset and as Unix seconds, so they must print alike, in UTC,
  // and neither may be dropped as a duplicate.
  const auto r = widget(
      {"entry", "--at", "2022-03-06T15:59:59Z", "--at", "2022-03-07T00:00:00+08:00", "--at", "@1646582400", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"date\":\"2022-03-06T15:59:59Z\",\"week\":\"周日\",\"solar\":\"3-06\",\"lunar\":\"\",\"shift\":\"丙班\"}\n"
      "{\"date\":\"2022-03-06T16:00:00Z\",\"week\":\"周一\",\"solar\":\"3-07\",\"lunar\":\"\",\"shift\":\"乙班\"}\n"
      "{\"date\":\"2022-03-06T16:00:00Z\",\"week\":\"周一\",\"solar\":\"3-07\",\"lunar\":\"\",\"shift\":\"乙班\"}\n");
}

TEST(WidgetCli, EntryWithoutMomentIsNow) {
  const auto r = widget({"entry", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The current time is not known here, so only the century of the date is checked.
  EXPECT_NE(r.out.find("\"date\":\"20"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST(WidgetCli, OutputIgnoresTheDevicesZoneAndLocale) {
  // Both moments are midnight in Shanghai, where a wrong zone shows at once: in Los Angeles it is
  // still the morning of the day before.
  const std::vector<std::string> args = {"entry", "--at", "2022-03-06T16:00:00Z", "--at", "2021-12-31T00:00:00+08:00"};
  const auto reference = widget(args, {.setEnv = {"TZ=Asia/Shanghai", "LANG=C", "LC_ALL=C"}});
  // Without a good reference the comparisons below would say nothing, so the test stops here.
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  const char* environments[][3] = {
      {"TZ=America/Los_Angeles", "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"},
      {"TZ=Pacific/Kiritimati", "LANG=ar_EG.UTF-8", "LC_ALL=ar_EG.UTF-8"},  // Arabic digits, if the locale exists
      {"TZ=UTC", "LANG=th_TH.UTF-8", "LC_ALL=th_TH.UTF-8"},                 // a Buddhist calendar
      {"TZ=:/nonexistent", "LANG=POSIX", "LC_TIME=de_DE.UTF-8"},
  };
  for (const auto& env : environments) {
    const auto r = widget(args, {.setEnv = {env[0], env[1], env[2]}});
    EXPECT_EQ(r.exitCode, 0) << env[0];
    EXPECT_EQ(r.out, reference.out) << env[0] << " " << env[1];
  }
}

TEST(WidgetCli, BadInputExitsWithStatusTwoNamingTheValue) {
  const vork::testing::TestWidget host;
  // A value is refused for its own fault first: 2022-02-29 lies before FROM, but the message must
  // name it because 2022 has no such day. The large @ value still fits 64 bits as milliseconds and
  // no longer does as microseconds.
  const vork::testing::UsageCase cases[] = {
      // what the one-line message must mention
      {{}, "no command"},
      {{"frobnicate"}, "'frobnicate'"},
      {{"entry", "--at", "2022-02-30T00:00:00Z"}, "'2022-02-30T00:00:00Z'"},  // no such day
      {{"entry", "--at", "2022-03-06T16:00:00"}, "'2022-03-06T16:00:00'"},    // no zone designator
      {{"entry", "--at", "@soon"}, "'@soon'"},
      {{"entry", "--at", "@9223372036854775"}, "'@9223372036854775'"},  // past year 9999: no overflow
      {{"render", "--family", "small", "--at", "@-9223372036854775", "--output", "x.png"}, "'@-9223372036854775'"},
      {{"entry", "--at"}, "--at"},
      {{"entry", "--verbose"}, "'--verbose'"},
      {{"schedule", "2022-03-07"}, "FROM and TO"},
      {{"schedule", "2022-03-08", "2022-03-07"}, "'2022-03-08' is after TO '2022-03-07'"},
      {{"schedule", "2022-3-7", "2022-03-08"}, "'2022-3-7'"},
      {{"schedule", "2022-03-01", "2022-02-29"}, "'2022-02-29'"},
      {{"schedule", "2022-03-01", "2022-03-02", "--csv"}, "'--csv'"},
  };
  vork::testing::expectUsageErrors(host, cases);
}

TEST(WidgetCli, HelpListsTheCommands) {
  // The program itself, as installed: the rest of the suite runs the same command line in a test host.
  const auto r = vork::testing::runProcess({VORK_WIDGET_BIN, "--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* command : {"schedule FROM TO", "entry [--at MOMENT]", "MOMENT"})
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
}

// Run from the build tree as the main job runs it, `show` finds both card programs beside it, as it
// does where they are installed: without a display each says so, rather than that it cannot be
// started (the desktop card with its status for no display, 3).
TEST(WidgetCli, TheCardProgramsStartFromTheBuildTree) {
  vork::testing::ProcessOptions options;
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{VORK_WIDGET_BIN, "show"}, 1}, {{VORK_WIDGET_BIN, "show", "--desktop"}, 3}};
  for (const auto& [args, status] : cases) {
    const auto r = vork::testing::runProcess(args, options);
    EXPECT_EQ(r.exitCode, status) << args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot start"), std::string::npos) << r.err;
  }
}

}  // namespace
