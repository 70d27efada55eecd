// The status-bar module as a bar runs it: a long-lived process whose lines are read as they come.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackServer.h"
#include "TestWidget.h"

namespace {

using namespace std::chrono_literals;

// `bar` in the test host, its stdout a pipe this test reads line by line; no proxy for the
// loopback site.
class BarProcess : public vork::testing::ChildProcess {
 public:
  BarProcess(const vork::testing::TestWidget& widget, std::vector<std::string> args)
      : ChildProcess(withHost(std::move(args)), environment(widget)) {}

 private:
  static std::vector<std::string> withHost(std::vector<std::string> args) {
    args.insert(args.begin(), {WIDGET_TEST_HOST, "bar"});
    return args;
  }
  static std::vector<std::string> environment(const vork::testing::TestWidget& widget) {
    std::vector<std::string> env = widget.environment();
    for (const char* proxy : {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="})
      env.emplace_back(proxy);
    return env;
  }
};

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

// The new month's document is downloaded (in a child process) and its label appears in the line.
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
  EXPECT_EQ(bar.nextLine(), "丙班 周四 12-31 冬月廿三");
  EXPECT_EQ(bar.nextLine(8s), "乙班 周五 1-01 冬月廿四");
  EXPECT_EQ(site.requestCount(), 2);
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
