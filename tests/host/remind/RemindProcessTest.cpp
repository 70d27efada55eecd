// `remind` as a timer runs it, against a private session bus and a stand-in notification service
// that records each Notify call. The bus's address goes only to the children that need it; this
// process's own environment never sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackServer.h"
#include "PrivateBus.h"
#include "StandInSystemctl.h"
#include "TempDir.h"
#include "TestWidget.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vork::testing::ChildProcess;
using vork::testing::PrivateBus;
using vork::testing::TestWidget;

// The stand-in service on a bus; the calls it has recorded.
class Recorder {
 public:
  explicit Recorder(const PrivateBus& bus)
      : process_({NOTIFICATION_RECORDER, (dir_.path() / "calls").string()},
                 {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()}) {
    ready_ = process_.nextLine(10s) == "ready";
  }
  bool ready() const { return ready_; }
  std::vector<nlohmann::json> calls() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_.path() / "calls");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  vork::testing::TempDir dir_;
  ChildProcess process_;
  bool ready_ = false;
};

// The test host's `remind`, with the bus given (or none at all).
vork::testing::ProcessResult remind(const TestWidget& widget, std::vector<std::string> args,
                                    const std::string& busAddress) {
  args.insert(args.begin(), "remind");
  vork::testing::ProcessOptions options;
  if (busAddress.empty())
    options.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"};
  else
    options.setEnv = {"DBUS_SESSION_BUS_ADDRESS=" + busAddress};
  return widget.run(std::move(args), options);
}

class Remind : public ::testing::Test {
 protected:
  PrivateBus bus_;
};

TEST_F(Remind, ADutyEveSendsOneNotificationAndOtherDaysNone) {
  Recorder recorder(bus_);
  ASSERT_TRUE(recorder.ready());
  const TestWidget widget;  // no site: no lunar label
  // 2026-12-17 is a day of 乙班: the 16th is its eve; 甲班 works on the 18th.
  const auto eve = remind(widget, {"--crew", "乙班", "--at", "2026-12-16T20:00:00+08:00"}, bus_.address());
  EXPECT_EQ(eve.exitCode, 0) << eve.err;
  const auto other = remind(widget, {"--crew", "甲班", "--at", "2026-12-16T20:00:00+08:00"}, bus_.address());
  EXPECT_EQ(other.exitCode, 0) << other.err;

  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at("summary"), "明天 乙班 值班");
  EXPECT_EQ(calls[0].at("body"), "周四 12-17") << "no lunar line without a label";
  EXPECT_EQ(calls[0].at("app"), "VORK");
  EXPECT_EQ(calls[0].at("icon"), "vork.mirtal.VORK");
  EXPECT_EQ(calls[0].at("desktopEntry"), "vork.mirtal.VORK");
}

// The timer's own command line, run late: the 16th's 20:00 run, brought at 07:30 the next morning
// by Persistent=true, still reminds of the 17th.
TEST_F(Remind, ALateRunRemindsOfTheDayItsEveningWasAboutWithTheLunarLabel) {
  Recorder recorder(bus_);
  ASSERT_TRUE(recorder.ready());
  vork::testing::LoopbackServer site([](httplib::Server& server, vork::testing::LoopbackServer&) {
    server.Get("/assets/v2/data/lunar/2026-12.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"2026-12-17":{"l":"冬月初九"}})", "application/json");
    });
  });
  const TestWidget widget(site.origin());
  const auto r =
      remind(widget, {"--crew", "乙班", "--time", "20:00", "--at", "2026-12-17T07:30:00+08:00"}, bus_.address());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at("summary"), "今天 乙班 值班");
  EXPECT_EQ(calls[0].at("body"), "周四 12-17 冬月初九");
}

TEST_F(Remind, NoServiceOrNoBusIsOneLineAndStatus1) {
  const TestWidget widget;
  const std::vector<std::string> eve{"--crew", "乙班", "--at", "2026-12-16T20:00:00+08:00"};
  const auto noService = remind(widget, eve, bus_.address());
  EXPECT_EQ(noService.exitCode, 1);
  EXPECT_NE(noService.err.find("no notification service"), std::string::npos) << noService.err;
  EXPECT_EQ(std::count(noService.err.begin(), noService.err.end(), '\n'), 1) << noService.err;
  const auto noBus = remind(widget, eve, "");
  EXPECT_EQ(noBus.exitCode, 1);
  EXPECT_NE(noBus.err.find("no session bus"), std::string::npos) << noBus.err;
  EXPECT_EQ(std::count(noBus.err.begin(), noBus.err.end(), '\n'), 1) << noBus.err;
}

TEST(RemindCli, DryRunPrintsWhatItWouldSend) {
  const TestWidget widget;
  const struct {
    std::vector<std::string> args;
    const char* expected;  // stdout, or what the "nothing to send" line must name
  } cases[] = {
      {{"--at", "2026-12-16T20:00:00+08:00"}, "明天 乙班 值班\n周四 12-17\n"},  // the eve of a day of 乙班
      {{"--at", "2026-12-17T07:30:00+08:00"}, "今天 乙班 值班\n周四 12-17\n"},  // that eve's run, late
      {{"--at", "2026-12-16T19:59:00+08:00"}, "2026-12-16"},  // before 20:00: about the 16th, not 乙班's
      {{"--time", "07:30", "--at", "2026-12-16T07:30:00+08:00"}, "明天 乙班 值班\n周四 12-17\n"},
      {{"--time", "07:30", "--at", "2026-12-17T07:30:00+08:00"}, "2026-12-18"},
      {{"--day", "tomorrow", "--at", "2026-12-17T07:30:00+08:00"}, "2026-12-18"},  // --day says which
      {{"--day", "today", "--at", "2026-12-17T23:00:00+08:00"}, "今天 乙班 值班\n周四 12-17\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"remind", "--crew", "乙班", "--dry-run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = widget.run(args, {.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"}});
    EXPECT_EQ(r.exitCode, 0) << c.args[1] << r.err;
    if (std::string_view(c.expected).find('\n') != std::string_view::npos) {
      EXPECT_EQ(r.out, c.expected) << c.args[1];
    } else {
      EXPECT_NE(r.out.find("nothing to send"), std::string::npos) << c.args[1] << " → " << r.out;
      EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args[1] << " → " << r.out;
    }
  }
}

TEST(RemindCli, EnableStatusAndDisableKeepTheUnitPair) {
  const TestWidget widget;  // its home has no user service manager: the units are written only
  const fs::path units = widget.home().path() / "config" / "systemd" / "user";
  const auto enable = widget.run({"remind", "enable", "--crew", "乙班", "--time", "19:30"});
  ASSERT_EQ(enable.exitCode, 0) << enable.err;
  EXPECT_NE(enable.out.find("systemctl --user enable --now vork-remind.timer"), std::string::npos) << enable.out;
  EXPECT_NE(vork::testing::readFile(units / "vork-remind.service").find(" remind --crew \"乙班\" --time 19:30\n"),
            std::string::npos)
      << "each run knows its evening's time";
  std::stringstream timer;
  timer << std::ifstream(units / "vork-remind.timer").rdbuf();
  EXPECT_NE(timer.str().find("OnCalendar=*-*-* 19:30:00 Asia/Shanghai"), std::string::npos) << timer.str();

  const auto status = widget.run({"remind", "status"});
  EXPECT_EQ(status.exitCode, 0);
  EXPECT_NE(status.out.find("乙班 at 19:30 Shanghai time"), std::string::npos) << status.out;

  const auto disable = widget.run({"remind", "disable"});
  EXPECT_EQ(disable.exitCode, 0) << disable.err;
  EXPECT_FALSE(fs::exists(units / "vork-remind.timer"));
  EXPECT_FALSE(fs::exists(units / "vork-remind.service"));
  EXPECT_EQ(widget.run({"remind", "status"}).out, "reminder off\n");
}

// The test host under another path, in a folder of the test's: a hard link where the file system
// allows it (what /proc/self/exe then names), else a copy.
fs::path hostAt(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path program = folder / "VORKWidget";
  std::error_code ec;
  fs::create_hard_link(WIDGET_TEST_HOST, program, ec);
  if (ec) fs::copy_file(WIDGET_TEST_HOST, program);
  return program;
}

// systemd reads the written service back: the program is found wherever it lives, and a path that
// no escape can carry into a unit is refused before anything is written.
TEST(RemindCli, TheServiceStartsTheProgramFromAnyFolderSystemdAccepts) {
  if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const vork::testing::TempDir programs;
  for (const char* folder : {"a$HOME b", "100% ${X}", "semi;colon", "乙班 $$"}) {
    const TestWidget widget;
    const fs::path program = hostAt(programs.path() / folder);
    const auto enable = vork::testing::runProcess({program.string(), "remind", "enable", "--crew", "乙班"},
                                                  {.setEnv = widget.environment()});
    ASSERT_EQ(enable.exitCode, 0) << folder << ": " << enable.err;
    const fs::path service = widget.home().path() / "config" / "systemd" / "user" / "vork-remind.service";
    const auto verify = vork::testing::runProcess({"/usr/bin/systemd-analyze", "verify", service.string()});
    EXPECT_EQ(verify.exitCode, 0) << folder << ": " << verify.err;
    EXPECT_EQ(verify.err, "") << folder;
  }
  for (const char* folder : {"quote\"d", "back\\slash", "it's"}) {
    const TestWidget widget;
    const fs::path program = hostAt(programs.path() / folder);
    const auto enable = vork::testing::runProcess({program.string(), "remind", "enable", "--crew", "乙班"},
                                                  {.setEnv = widget.environment()});
    EXPECT_EQ(enable.exitCode, 1) << folder;
    EXPECT_EQ(enable.out, "") << folder;
    EXPECT_NE(enable.err.find(folder), std::string::npos) << enable.err;
    EXPECT_EQ(std::count(enable.err.begin(), enable.err.end(), '\n'), 1) << enable.err;
    EXPECT_FALSE(fs::exists(widget.home().path() / "config" / "systemd")) << folder << ": nothing is written";
  }
}

using vork::testing::StandInSystemctl;

TEST(RemindCli, OnIsSaidOnlyOnceTheManagerSaysTheTimerIsActive) {
  const struct {
    int isActive;  // systemctl is-active's status: 0 active, 3 inactive
    int exitCode;
  } cases[] = {{0, 0}, {3, 1}};
  for (const auto& c : cases) {
    const TestWidget widget;
    const StandInSystemctl systemctl(c.isActive);
    const auto r = widget.run({"remind", "enable", "--crew", "乙班"}, {.setEnv = {systemctl.pathVariable()}});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string calls = systemctl.calls();
    EXPECT_NE(calls.find("--user --quiet enable --now vork-remind.timer\n--user --quiet is-active vork-remind.timer\n"),
              std::string::npos)
        << calls;
    if (c.isActive == 0) {
      EXPECT_EQ(r.out, "reminder on: 乙班 at 20:00 Shanghai time, the evening before each shift\n");
    } else {
      EXPECT_EQ(r.out.find("reminder on"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("not active"), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

// Without systemctl the manager cannot be asked: the units are written or removed all the same,
// and enable says why the timer is not on yet. A success says so on stdout alone.
TEST(RemindCli, WithoutSystemctlOnThePathTheReasonIsSaid) {
  const TestWidget widget;
  const vork::testing::TempDir emptyPath;
  const vork::testing::ProcessOptions options{.setEnv = {"PATH=" + emptyPath.path().string()}};
  const fs::path units = widget.home().path() / "config" / "systemd" / "user";

  const auto enable = widget.run({"remind", "enable", "--crew", "乙班"}, options);
  EXPECT_EQ(enable.exitCode, 0) << enable.err;
  EXPECT_EQ(enable.err, "");
  EXPECT_NE(enable.out.find("; cannot start systemctl: No such file or directory, so enable it once one is:\n"
                            "  systemctl --user enable --now vork-remind.timer"),
            std::string::npos)
      << enable.out;
  EXPECT_TRUE(fs::exists(units / "vork-remind.timer"));

  const auto disable = widget.run({"remind", "disable"}, options);
  EXPECT_EQ(disable.exitCode, 0) << disable.err;
  EXPECT_EQ(disable.err, "");
  EXPECT_EQ(disable.out, "reminder off\n");
  EXPECT_FALSE(fs::exists(units / "vork-remind.timer"));
}

TEST(RemindCli, BadInputIsOneLineAndStatus2) {
  const TestWidget widget;
  const vork::testing::UsageCase cases[] = {
      {{"remind"}, "--crew"},                                         // no crew
      {{"remind", "--crew", "丁班"}, "'丁班'"},                       // no such crew
      {{"remind", "--crew", "乙班", "--day", "monday"}, "'monday'"},  // today or tomorrow only
      {{"remind", "--crew", "乙班", "--at", "soon"}, "'soon'"},
      {{"remind", "enable"}, "--crew"},
      {{"remind", "enable", "--crew", "乙班", "--time", "8pm"}, "'8pm'"},
      {{"remind", "status", "--all"}, "'--all'"},
  };
  vork::testing::expectUsageErrors(widget, cases);
}

// A reminder an older version enabled: its service runs without --time. `remind status` rewrites
// it for the timer's time and has the manager read it again, once.
TEST(RemindCli, StatusBringsAnOlderReminderUpToDate) {
  const TestWidget widget;
  const StandInSystemctl systemctl(0);
  const fs::path units = widget.home().path() / "config" / "systemd" / "user";
  fs::create_directories(units);
  vork::testing::writeFile(units / "vork-remind.timer",
                           "# crew: 乙班\n[Timer]\nOnCalendar=*-*-* 21:15:00 Asia/Shanghai\nPersistent=true\n");
  vork::testing::writeFile(units / "vork-remind.service",
                           "[Service]\nType=oneshot\nExecStart=\"/gone/VORKWidget\" remind --crew 乙班\n");

  const auto first = widget.run({"remind", "status"}, {.setEnv = {systemctl.pathVariable()}});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("brought up to date: each run now passes --time 21:15"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("乙班 at 21:15 Shanghai time"), std::string::npos) << first.out;
  const std::string service = vork::testing::readFile(units / "vork-remind.service");
  EXPECT_NE(service.find(" remind --crew \"乙班\" --time 21:15\n"), std::string::npos) << service;
  EXPECT_EQ(service.find("/gone/"), std::string::npos) << "the program that runs now: " << service;
  EXPECT_NE(systemctl.calls().find("daemon-reload"), std::string::npos) << systemctl.calls();

  const auto second = widget.run({"remind", "status"}, {.setEnv = {systemctl.pathVariable()}});
  EXPECT_EQ(second.out.find("brought up to date"), std::string::npos) << second.out;
  EXPECT_EQ(vork::testing::readFile(units / "vork-remind.service"), service);
}

}  // namespace
