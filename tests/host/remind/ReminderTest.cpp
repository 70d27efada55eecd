#include "host/remind/Reminder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OutsideLabels.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "host/remind/ReminderUnits.h"
#include "time/MomentText.h"

namespace {

using namespace vork::host;
using vork::cal::Moment;
using vork::widget::Crew;

// The parse result is dereferenced unchecked, so pass only literals that are valid moments.
Moment at(const char* text) { return *vork::cal::parseMoment(text); }

const ShiftEntry kDay{at("2026-12-17T12:00:00+08:00"), "周四", "12-17", "冬月初九", "乙班"};

TEST(Reminder, OnTheCrewsDayItNamesDayCrewAndLabels) {
  const struct {
    Crew crew;
    RemindDay day;
    const char* lunar;
    std::optional<Notification> expected;
  } cases[] = {
      {Crew::yi, RemindDay::tomorrow, "冬月初九", Notification{"明天 乙班 值班", "周四 12-17 冬月初九"}},  // a duty eve
      {Crew::yi, RemindDay::tomorrow, "",
       Notification{"明天 乙班 值班", "周四 12-17"}},  // no lunar label: no lunar line
      {Crew::yi, RemindDay::today, "冬月初九", Notification{"今天 乙班 值班", "周四 12-17 冬月初九"}},
      {Crew::jia, RemindDay::tomorrow, "冬月初九", std::nullopt},  // another crew's day: nothing to send
  };
  for (const auto& c : cases) {
    ShiftEntry e = kDay;
    e.lunar = c.lunar;
    const auto n = reminderFor(e, c.crew, c.day);
    ASSERT_EQ(n.has_value(), c.expected.has_value()) << vork::widget::crewText(c.crew);
    if (!n) continue;
    EXPECT_EQ(n->summary, c.expected->summary);
    EXPECT_EQ(n->body, c.expected->body);
  }
}

// A label from the site leaves the body one line without controls, escaped for the services that
// read markup in a body.
TEST(Reminder, AnOutsideLabelIsOneLineOfMarkupInTheBody) {
  for (const auto& row : vork::testing::outsideLabels()) {
    ShiftEntry e = kDay;
    e.lunar = row.label;
    const auto n = reminderFor(e, Crew::yi, RemindDay::tomorrow);
    ASSERT_TRUE(n) << row.what;
    EXPECT_EQ(n->summary, "明天 乙班 值班") << row.what;
    EXPECT_EQ(n->body, "周四 12-17" + vork::testing::labelPart(row.markup, row)) << row.what;
  }
}

TEST(Reminder, TheDayIsCountedInShanghai) {
  // 20:00 in Los Angeles on the 16th is already noon of the 17th in Shanghai: tomorrow is the 18th.
  EXPECT_EQ(remindDayNoon(at("2026-12-16T20:00:00-08:00"), RemindDay::tomorrow), at("2026-12-18T12:00:00+08:00"));
  // One second before midnight still counts as the 16th, and the result is noon of the chosen day
  // whatever the time of now.
  EXPECT_EQ(remindDayNoon(at("2026-12-16T23:59:59+08:00"), RemindDay::tomorrow), at("2026-12-17T12:00:00+08:00"));
  EXPECT_EQ(remindDayNoon(at("2026-12-16T23:59:59+08:00"), RemindDay::today), at("2026-12-16T12:00:00+08:00"));
}

// The timer's run at 20:00 is about tomorrow; a run before 20:00 is the previous evening's, brought
// late by Persistent=true, and is about today.
TEST(Reminder, ARunSpeaksOfTheDayItsEveningWasAbout) {
  // The boundary is inclusive and follows the configured time: with 07:30, a run at 07:29:59 is
  // about today and one at 07:30:00 about tomorrow. With 00:00 no moment of the day comes before
  // it, so even midnight gives tomorrow.
  const struct {
    const char* now;
    ReminderTime time;
    RemindDay expected;
  } cases[] = {
      {"2026-12-16T20:00:00+08:00", {20, 0}, RemindDay::tomorrow},  // on time
      {"2026-12-16T23:59:59+08:00", {20, 0}, RemindDay::tomorrow},
      {"2026-12-17T00:00:00+08:00", {20, 0}, RemindDay::today},  // the 16th's run, after midnight
      {"2026-12-17T07:30:00+08:00", {20, 0}, RemindDay::today},
      {"2026-12-17T19:59:59+08:00", {20, 0}, RemindDay::today},
      {"2026-12-16T12:00:00Z", {20, 0}, RemindDay::tomorrow},  // 20:00 in Shanghai
      {"2026-12-16T11:59:59Z", {20, 0}, RemindDay::today},
      {"2026-12-16T04:00:00-08:00", {20, 0}, RemindDay::tomorrow},  // Los Angeles: 20:00 in Shanghai
      {"2026-12-17T07:29:59+08:00", {7, 30}, RemindDay::today},
      {"2026-12-17T07:30:00+08:00", {7, 30}, RemindDay::tomorrow},
      {"2026-12-17T00:00:00+08:00", {0, 0}, RemindDay::tomorrow},
  };
  for (const auto& c : cases)
    EXPECT_EQ(remindDayAt(at(c.now), c.time), c.expected) << c.now << " " << formatReminderTime(c.time);
}

TEST(ReminderUnits, TimesOfDay) {
  EXPECT_EQ(reminderTimeArg("20:00").value(), (ReminderTime{20, 0}));
  EXPECT_EQ(reminderTimeArg("07:30").value(), (ReminderTime{7, 30}));
  // The form is strictly HH:MM with two digits each, so 7:30 fails for its missing zero, while
  // 24:00 and 20:60 fail on range.
  for (const char* bad : {"24:00", "7:30", "20:60", "2000", "20:00:00", "", "ab:cd"}) {
    const auto time = reminderTimeArg(bad);
    ASSERT_FALSE(time) << bad;
    EXPECT_EQ(time.error().kind, vork::ErrorKind::usage) << bad;
  }
}

TEST(ReminderUnits, TheTimerSaysCrewAndShanghaiTimeAndIsReadBack) {
  const std::string timer = reminderTimerUnit(Crew::yi, {20, 0});
  EXPECT_NE(timer.find("\nOnCalendar=*-*-* 20:00:00 Asia/Shanghai\n"), std::string::npos) << timer;
  EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos) << timer;
  EXPECT_NE(timer.find("\nWantedBy=timers.target\n"), std::string::npos) << timer;
  const auto back = readReminderTimerUnit(reminderTimerUnit(Crew::bing, {7, 30}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->crew, Crew::bing);
  EXPECT_EQ(back->time, (ReminderTime{7, 30}));
}

// Only a timer that names a crew of the rotation and a time of day is a reminder's.
TEST(ReminderUnits, ATimerWithoutACrewOrATimeIsNone) {
  const std::string onCalendar = "OnCalendar=*-*-* 20:00:00 Asia/Shanghai\n";
  const std::string cases[] = {
      "[Timer]\n" + onCalendar,                   // no crew at all
      "# crew: 丁班\n[Timer]\n" + onCalendar,     // no crew of the rotation
      "# crew: \n[Timer]\n" + onCalendar,         // an empty crew
      "# crew: 乙班\n[Timer]\n",                  // no time
      "# crew: 乙班\nOnCalendar=*-*-* 8pm:00\n",  // a time that is none
  };
  for (const std::string& timer : cases) EXPECT_EQ(readReminderTimerUnit(timer).has_value(), false) << timer;
}

TEST(ReminderUnits, TheServiceQuotesTheProgramForSystemd) {
  // In the executable's path systemd expands % specifiers but no variables: "$$" would stay "$$".
  const std::string service = reminderServiceUnit("/opt/my apps/100%/$HOME/VORKWidget", Crew::yi, {19, 30});
  EXPECT_NE(service.find("\nExecStart=\"/opt/my apps/100%%/$HOME/VORKWidget\" remind --crew \"乙班\" --time 19:30\n"),
            std::string::npos)
      << service;
  EXPECT_NE(service.find("\nType=oneshot\n"), std::string::npos);
}

TEST(ReminderUnits, PathsSystemdCannotStartAreNamedInOneLine) {
  for (const char* good : {"/usr/bin/VORKWidget", "/opt/my apps/100%/$HOME;x/VORKWidget", "/home/乙班/VORKWidget"})
    EXPECT_TRUE(checkUnitProgram(good)) << good;
  // Quotes, a backslash, control characters and a byte that is not valid UTF-8 are refused;
  // spaces, %, $, ; and Chinese characters pass above.
  for (const char* bad : {"/opt/\"q\"/VORKWidget", "/opt/back\\slash/VORKWidget", "/opt/it's/VORKWidget",
                          "/opt/new\nline/VORKWidget", "/opt/tab\t/VORKWidget", "/opt/\xff/VORKWidget"}) {
    const auto checked = checkUnitProgram(bad);
    ASSERT_FALSE(checked) << bad;
    const std::string problem = checked.error().message();
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    // The end of the path must survive in the message, so a path with a line break may be neither
    // printed raw nor cut off at the break.
    EXPECT_NE(problem.find("/VORKWidget"), std::string::npos) << problem;
  }
}

TEST(ReminderUnits, TheServiceNamesItsProgramBack) {
  for (const char* program : {"/usr/bin/VORKWidget", "/opt/my apps/100%/$HOME;x/VORKWidget", "/home/乙班/VORKWidget"})
    EXPECT_EQ(serviceUnitProgram(reminderServiceUnit(program, Crew::yi, {20, 0})), program);
  // As older versions quoted it, and unquoted.
  EXPECT_EQ(serviceUnitProgram("ExecStart=\"/opt/100%%/$$x\" remind --crew 乙班\n"), "/opt/100%/$x");
  EXPECT_EQ(serviceUnitProgram("ExecStart=/usr/bin/VORKWidget remind --crew 乙班\n"), "/usr/bin/VORKWidget");
  for (const char* broken :
       {"", "[Service]\n", "ExecStart=\n", "ExecStart=\"/opt/VORKWidget remind\n", "ExecStart=\"\\"})
    EXPECT_EQ(serviceUnitProgram(broken), std::nullopt) << broken;
}

// A service an older version wrote runs without --time: it is rewritten for the timer's setting,
// with the program it named while that is still there.
TEST(ReminderUnits, AnOlderServiceIsBroughtUpToDate) {
  const vork::testing::TempDir dir;
  const std::string installed = (dir.path() / "VORKWidget").string();
  std::ofstream(installed) << "";
  const std::string own = "/usr/bin/VORKWidget";
  const ReminderSetting timer{Crew::yi, {21, 15}};
  const auto old = [](const std::string& program) {
    return "[Service]\nType=oneshot\nExecStart=\"" + program + "\" remind --crew 乙班\n";
  };
  EXPECT_EQ(upgradedServiceUnit(old(installed), timer, own), reminderServiceUnit(installed, Crew::yi, {21, 15}));
  EXPECT_EQ(upgradedServiceUnit(old("/gone/VORKWidget"), timer, own), reminderServiceUnit(own, Crew::yi, {21, 15}));
  EXPECT_EQ(upgradedServiceUnit(reminderServiceUnit(installed, Crew::yi, {21, 15}), timer, own), std::nullopt)
      << "a current service stays as it is";
  EXPECT_EQ(upgradedServiceUnit("[Service]\nExecStart=/usr/bin/true\n", timer, own), std::nullopt) << "not ours";
  EXPECT_EQ(upgradedServiceUnit(old("/gone/VORKWidget"), timer, "/opt/it's/VORKWidget"), std::nullopt)
      << "nothing systemd could start is written";
}

// systemd itself reads the pair: the units check out, and the timer's next elapse is 20:00 (or the
// time given) Shanghai time, whatever this machine's zone.
TEST(ReminderUnits, SystemdAcceptsThePairAndFiresAtShanghaiTime) {
  if (!std::filesystem::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  vork::testing::TempDir dir;
  std::ofstream(dir.path() / kReminderService) << reminderServiceUnit(WIDGET_TEST_HOST, Crew::yi, {20, 0});
  std::ofstream(dir.path() / kReminderTimer) << reminderTimerUnit(Crew::yi, {20, 0});
  const auto verify =
      vork::testing::runProcess({"/usr/bin/systemd-analyze", "verify", (dir.path() / kReminderTimer).string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_EQ(verify.err, "") << "no warning about either unit";

  const struct {
    ReminderTime time;
    const char* utc;  // the next elapse in UTC: Shanghai is UTC+8 all year
  } cases[] = {{{20, 0}, "12:00:00 UTC"}, {{7, 30}, "23:30:00 UTC"}};
  for (const auto& c : cases) {
    const std::string timer = reminderTimerUnit(Crew::yi, c.time);
    const auto from = timer.find("OnCalendar=") + 11;
    const std::string expression = timer.substr(from, timer.find('\n', from) - from);
    const auto calendar = vork::testing::runProcess({"/usr/bin/systemd-analyze", "calendar", expression},
                                                    {.setEnv = {"TZ=America/New_York"}});
    EXPECT_EQ(calendar.exitCode, 0) << calendar.err;
    EXPECT_NE(calendar.out.find(c.utc), std::string::npos) << calendar.out;
  }
}

}  // namespace
