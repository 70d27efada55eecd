// The status-bar module as a bar runs it: a long-lived process whose lines are read as they come.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "TestWidget.h"
#include "base/UniqueFd.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// `bar` in the test host, its stdout a pipe this test reads line by line.
class BarProcess {
 public:
  BarProcess(const vork::testing::TestWidget& widget, std::vector<std::string> args) {
    args.insert(args.begin(), {WIDGET_TEST_HOST, "bar"});
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    out_ = vork::UniqueFd(ends[0]);
    vork::UniqueFd writeEnd(ends[1]);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (auto& e : widget.environment()) envStrings.push_back(std::move(e));
    for (const char* proxy : {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="})
      envStrings.emplace_back(proxy);
    std::vector<char*> argv, env;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start the test host");
  }
  ~BarProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The next line, or nothing when none came within `limit`.
  std::optional<std::string> nextLine(std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_.get(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(out_.get(), chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void signal(int s) const { ::kill(pid_, s); }
  void closeOutput() { out_ = vork::UniqueFd(); }

  // The exit status, or nothing when it has not ended within `limit`.
  std::optional<int> exitWithin(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  vork::UniqueFd out_;
  std::string buffer_;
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
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"bar", "--format", "polybar"}, "'polybar'"},
      {{"bar", "--at", "tomorrow"}, "'tomorrow'"},
      {{"bar", "--once=yes"}, "--once"},
      {{"bar", "--interval", "5"}, "'--interval'"},
  };
  for (const auto& c : cases) {
    const auto r = widget.run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
