// The status-bar module as a bar runs it: a long-lived process whose lines are read as they come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackServer.h"
#include "TestWidget.h"
#include "TricklingSite.h"

namespace {

using namespace std::chrono_literals;

// `bar` in the test host, its stdout a pipe this test reads line by line; no proxy for the
// loopback site. `setEnv` adds to the widget's environment or replaces its entries.
class BarProcess : public vork::testing::ChildProcess {
 public:
  BarProcess(const vork::testing::TestWidget& widget, std::vector<std::string> args,
             const std::vector<std::string>& setEnv = {})
      : ChildProcess(withHost(std::move(args)), environment(widget, setEnv)) {}

 private:
  static std::vector<std::string> withHost(std::vector<std::string> args) {
    args.insert(args.begin(), {WIDGET_TEST_HOST, "bar"});
    return args;
  }
  static std::vector<std::string> environment(const vork::testing::TestWidget& widget,
                                              const std::vector<std::string>& setEnv) {
    std::vector<std::string> env = widget.environment();
    for (const char* proxy : {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="})
      env.emplace_back(proxy);
    for (const auto& kv : setEnv) {
      const std::string name = kv.substr(0, kv.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
      env.push_back(kv);
    }
    return env;
  }
};

using vork::testing::Tally;
using vork::testing::TricklingSite;

const char* const kDecember = R"({"2026-12-16":{"l":"冬月初八"},"2026-12-17":{"l":"冬月初九"}})";

// A site whose December document is held back until the test lets it go; it counts the requests
// that have come.
class HeldSite {
 public:
  HeldSite()
      : server_([this](httplib::Server& server, vork::testing::LoopbackServer&) {
          server.Get("/assets/v2/data/lunar/2026-12.json", [this](const httplib::Request&, httplib::Response& res) {
            arrived_.add();
            released_.waitFor(1, 30s);
            res.set_content(kDecember, "application/json");
          });
        }) {}
  // Lets a held handler go before the server stops, which waits for its handlers.
  ~HeldSite() { release(); }

  std::string origin() const { return server_.origin(); }
  bool waitForRequest() { return arrived_.waitFor(1, 10s); }
  void release() { released_.add(); }

 private:
  Tally arrived_;
  Tally released_;
  vork::testing::LoopbackServer server_;
};

// The whole of a small file (those in /proc have no size to ask for); empty when it cannot be read.
std::string readSmallFile(const std::filesystem::path& path) {
  const vork::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  char chunk[4096];
  ssize_t n = 0;
  while (fd && (n = ::read(fd.get(), chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

struct Process {
  pid_t pid;
  pid_t parent;
  char state;
  std::string commandLine;  // the arguments joined by spaces, as pkill -f reads them
};

// This test's descendants whose command line holds `pattern`: what `pkill -f` finds, kept to the
// processes this test started (other tests may run bars of their own at the same time).
std::vector<Process> descendants(const std::string& pattern) {
  std::vector<Process> all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readSmallFile(entry.path() / "stat");
    std::string cmdline = readSmallFile(entry.path() / "cmdline");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    all.push_back({std::stoi(name), std::atoi(stat.c_str() + close + 4), stat[close + 2], cmdline});
  }
  std::set<pid_t> ours{::getpid()};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : all)
      if (!ours.contains(p.pid) && ours.contains(p.parent)) grew = ours.insert(p.pid).second;
  }
  std::vector<Process> found;
  for (const auto& p : all)
    if (p.pid != ::getpid() && ours.contains(p.pid) && p.commandLine.find(pattern) != std::string::npos)
      found.push_back(p);
  return found;
}

// What docs/bar.md's `pkill -RTMIN+8 -f 'VORKWidget bar'` sends, to this test's bars.
const std::string kBarCommandLine = std::string(WIDGET_TEST_HOST) + " bar";

// Two seconds before a Shanghai midnight, every format prints the day's line, then the next day's
// when the clock gets there. The three bars run side by side.
TEST(BarProcess, EachFormatChangesDayAtShanghaiMidnight) {
  const vork::testing::TestWidget widget;
  const struct {
    const char* format;
    const char* before;  // a part of the first line
    const char* after;   // a part of the second
  } cases[] = {
      {"plain", "丙班 周三 12-16", "乙班 周四 12-17"},
      {"waybar", R"("text":"丙班","alt":"bing")", R"("text":"乙班","alt":"yi")"},
      {"i3blocks", R"({"full_text":"丙班 周三 12-16","short_text":"丙班"})", R"({"full_text":"乙班 周四 12-17")"},
  };
  std::vector<std::unique_ptr<BarProcess>> bars;
  for (const auto& c : cases)
    bars.push_back(std::make_unique<BarProcess>(
        widget, std::vector<std::string>{"--format", c.format, "--at", "2026-12-16T23:59:58+08:00"}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto first = bars[i]->nextLine();
    ASSERT_TRUE(first) << cases[i].format;
    EXPECT_NE(first->find(cases[i].before), std::string::npos) << *first;
    const auto second = bars[i]->nextLine(8s);
    ASSERT_TRUE(second) << cases[i].format << ": no line at midnight";
    EXPECT_NE(second->find(cases[i].after), std::string::npos) << *second;
  }
}

// A crew's day carries the waybar class "on-duty", and the tooltip says when that crew works next.
TEST(BarProcess, ACrewsDaysAreMarkedAcrossAChangeOfDay) {
  const vork::testing::TestWidget widget;
  BarProcess bar(widget, {"--format", "waybar", "--crew", "乙班", "--at", "2026-12-16T23:59:58+08:00"});
  const auto eve = bar.nextLine();
  ASSERT_TRUE(eve);
  const auto before = nlohmann::json::parse(*eve);
  EXPECT_EQ(before.at("class"), nlohmann::json::array({"crew-bing"}));
  EXPECT_NE(before.at("tooltip").get<std::string>().find("乙班：明天值班"), std::string::npos) << *eve;
  const auto day = bar.nextLine(8s);
  ASSERT_TRUE(day) << "no line at midnight";
  const auto after = nlohmann::json::parse(*day);
  EXPECT_EQ(after.at("class"), nlohmann::json::array({"crew-yi", "on-duty"}));
  EXPECT_NE(after.at("tooltip").get<std::string>().find("乙班：今天值班"), std::string::npos) << *day;
}

// At midnight the new day's line comes at once; the new month's document is downloaded (in a
// child process) and its label follows.
TEST(BarProcess, AMonthChangeDownloadsTheNewMonth) {
  vork::testing::LoopbackServer site([](httplib::Server& server, vork::testing::LoopbackServer&) {
    server.Get("/assets/v2/data/lunar/2026-12.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"2026-12-31":{"l":"冬月廿三"}})", "application/json");
    });
    server.Get("/assets/v2/data/lunar/2027-01.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"2027-01-01":{"l":"冬月廿四"}})", "application/json");
    });
  });
  const vork::testing::TestWidget widget(site.origin());
  BarProcess bar(widget, {"--at", "2026-12-31T23:59:58+08:00"});
  EXPECT_EQ(bar.nextLine(), "丙班 周四 12-31");
  EXPECT_EQ(bar.nextLine(), "丙班 周四 12-31 冬月廿三");
  EXPECT_EQ(bar.nextLine(8s), "乙班 周五 1-01");
  EXPECT_EQ(bar.nextLine(), "乙班 周五 1-01 冬月廿四");
  EXPECT_EQ(site.requestCount(), 2);
}

// The crew changes at midnight while the download hangs (the timer is watched meanwhile); the
// late answer then brings its month's labels, the new day's among them.
TEST(BarProcess, MidnightDoesNotWaitForTheSite) {
  HeldSite site;
  const vork::testing::TestWidget widget(site.origin());
  BarProcess bar(widget, {"--at", "2026-12-16T23:59:58+08:00"});
  EXPECT_EQ(bar.nextLine(), "丙班 周三 12-16");
  ASSERT_TRUE(site.waitForRequest());
  EXPECT_EQ(bar.nextLine(8s), "乙班 周四 12-17") << "no new crew at midnight while the download hangs";
  site.release();
  EXPECT_EQ(bar.nextLine(), "乙班 周四 12-17 冬月初九");
}

// A site that trickles bytes passes every timeout of curl's; the child's time limit (two of the
// lunar source's intervals, here shortened to a second each) ends the download. `--once` then
// prints the day's labels and exits; the running bar never waits for the download at all.
TEST(BarProcess, ATricklingSiteHoldsNoLineBack) {
  TricklingSite site;
  const vork::testing::TestWidget widget(site.origin());
  const std::vector<std::string> shortIntervals{"VORK_TEST_LUNAR_TIMEOUT=1"};
  BarProcess once(widget, {"--once", "--at", "2026-12-16T09:00:00+08:00"}, shortIntervals);
  BarProcess bar(widget, {"--at", "2026-12-16T09:00:00+08:00"}, shortIntervals);
  EXPECT_EQ(bar.nextLine(), "丙班 周三 12-16");
  EXPECT_EQ(once.nextLine(), "丙班 周三 12-16");
  EXPECT_EQ(once.exitWithin(5s), 0);
  ASSERT_TRUE(site.waitForCutOffs(2)) << "a download is still running";
  bar.signal(SIGUSR1);
  EXPECT_EQ(bar.nextLine(5s), "丙班 周三 12-16") << "the bar runs on";
  // A child that ended on its own (a slow build's download can still time out) may have ended just
  // now and wait for the bar's next turn; by the next refresh's line the bar has reaped it.
  std::set<pid_t> ended;
  for (const auto& p : descendants(""))
    if (p.state == 'Z') ended.insert(p.pid);
  bar.signal(SIGUSR1);
  EXPECT_EQ(bar.nextLine(5s), "丙班 周三 12-16");
  for (const auto& p : descendants(""))
    EXPECT_FALSE(p.state == 'Z' && ended.contains(p.pid)) << p.pid << " was not reaped";
}

// The bar's answer comes from a child that is the program started afresh with its hidden command,
// not a fork of the bar. `pkill -RTMIN+8 VORKWidget` reaches that child as well: the bar prints a
// fresh line, and the download its lunar label comes from goes on.
TEST(BarProcess, ARefreshLeavesTheDownloadAlone) {
  HeldSite site;
  const vork::testing::TestWidget widget(site.origin());
  BarProcess bar(widget, {"--at", "2026-12-16T09:00:00+08:00"});
  ASSERT_EQ(bar.nextLine(), "丙班 周三 12-16");
  ASSERT_TRUE(site.waitForRequest());
  // The module's own program, beside the test host: the bar runs it, and starts it afresh.
  const std::filesystem::path program = std::filesystem::path(WIDGET_TEST_HOST).parent_path() / "VORKWidgetBar";
  const auto children = descendants(program.string() + " answer-child --clock-offset-ms ");
  ASSERT_EQ(children.size(), 1u) << "the child that downloads";
  EXPECT_EQ(children[0].parent, bar.pid());
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(children[0].pid) + "/exe"),
            std::filesystem::canonical(program));
  EXPECT_EQ(descendants(kBarCommandLine).size(), 1u) << "the bar alone has the bar's command line";
  for (const auto& p : descendants(program.parent_path().string())) ::kill(p.pid, SIGRTMIN + 8);
  EXPECT_EQ(bar.nextLine(5s), "丙班 周三 12-16") << "a fresh line at once";
  site.release();
  EXPECT_EQ(bar.nextLine(), "丙班 周三 12-16 冬月初八") << "the download outlived the refresh";
}

// `bar` becomes the module's own program, which draws nothing: no library of the card's, the
// tray's or a toolkit's is in the process that runs all day.
TEST(BarProcess, RunsInItsOwnProgramWithoutTheCardsLibraries) {
  const vork::testing::TestWidget widget;
  BarProcess bar(widget, {"--at", "2026-12-16T09:00:00+08:00"});
  ASSERT_EQ(bar.nextLine(), "丙班 周三 12-16");
  const auto proc = std::filesystem::path("/proc") / std::to_string(bar.pid());
  EXPECT_EQ(std::filesystem::read_symlink(proc / "exe").filename(), "VORKWidgetBar");
  const std::string maps = readSmallFile(proc / "maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library : {"libpango", "libcairo", "libglib", "libgio", "libX11", "libxcb", "libgtk", "libdbusmenu"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped in the bar";
}

TEST(BarProcess, SigusrPrintsAFreshLineAndSigtermEndsWithZero) {
  const vork::testing::TestWidget widget;
  BarProcess bar(widget, {"--at", "2026-12-16T09:00:00+08:00"});
  ASSERT_EQ(bar.nextLine(), "丙班 周三 12-16");
  bar.signal(SIGUSR1);
  EXPECT_EQ(bar.nextLine(5s), "丙班 周三 12-16");
  bar.signal(SIGRTMIN + 8);  // what a bar's `signal: 8` sends
  EXPECT_EQ(bar.nextLine(5s), "丙班 周三 12-16");
  bar.signal(SIGTERM);
  EXPECT_EQ(bar.exitWithin(5s), 0);
}

TEST(BarProcess, EndsWithZeroWhenTheBarGoesAway) {
  const vork::testing::TestWidget widget;
  BarProcess bar(widget, {});
  ASSERT_TRUE(bar.nextLine());
  bar.closeOutput();
  EXPECT_EQ(bar.exitWithin(5s), 0) << "a closed pipe ends it while it sleeps";
}

TEST(BarProcess, OncePrintsOneLineAndExits) {
  const vork::testing::TestWidget widget;
  BarProcess bar(widget, {"--once", "--format", "i3blocks", "--at", "2022-03-07T09:00:00+08:00"});
  const auto line = bar.nextLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(nlohmann::json::parse(*line).at("short_text"), "乙班");
  EXPECT_EQ(bar.exitWithin(5s), 0);
  EXPECT_FALSE(bar.nextLine(100ms));
}

TEST(BarProcess, BadInputIsOneLineAndStatus2) {
  const vork::testing::TestWidget widget;
  const vork::testing::UsageCase cases[] = {
      {{"bar", "--format", "polybar"}, "'polybar'"},
      {{"bar", "--at", "tomorrow"}, "'tomorrow'"},
      {{"bar", "--once=yes"}, "--once"},
      {{"bar", "--interval", "5"}, "'--interval'"},
      {{"bar", "--crew", "丁班"}, "'丁班'"},
  };
  vork::testing::expectUsageErrors(widget, cases);
}

}  // namespace
