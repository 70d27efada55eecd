// A whole VORK start, seen from outside: the app's test host (the real AppDelegate) under its own
// Xvfb and home, against a page on 127.0.0.1 that tells its server what the shell did to it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackServer.h"
#include "ScratchHome.h"
#include "Subprocess.h"
#include "XProbe.h"
#include "Xvfb.h"

namespace vork::testing {
namespace {

using namespace std::chrono_literals;

// The page watches for the shell's two scripts: the honor section removed, and the stored theme
// read (the page wraps localStorage.getItem to notice). Once both have happened it reports to
// its server, from a timer.
constexpr const char* kPage = R"(<!doctype html><html><body>
<a href="#honor">honor</a><section id="honor">honor</section><p>crew</p>
<script>
localStorage.setItem('mt-theme', 'light');
var themeRead = false;
var getItem = Storage.prototype.getItem;
Storage.prototype.getItem = function(key) {
  if (key === 'mt-theme') themeRead = true;
  return getItem.apply(this, arguments);
};
var timer = setInterval(function() {
  if (document.getElementById('honor') || !themeRead) return;
  clearInterval(timer);
  fetch('/seen?honor=' + !!document.getElementById('honor') + '&theme=' + themeRead);
}, 50);
</script></body></html>)";

// What the page reported, in order.
class Reports {
 public:
  void add(std::string query) {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(query));
    }
    changed_.notify_all();
  }
  std::vector<std::string> waitForOne(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return !seen_.empty(); });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

// The test host's environment: its own home, the display and its bus, and the page to open.
std::vector<std::string> appEnvironment(const ScratchHome& home, const Xvfb& display, const std::string& homeURL) {
  std::vector<std::string> env = home.environment();
  for (const auto& kv : display.environment()) env.push_back(kv);
  env.push_back("GDK_BACKEND=x11");
  env.push_back("VORK_TEST_HOME_URL=" + homeURL);
  return env;
}

TEST(AppStart, LoadsTheHomePageRunsBothScriptsAndEndsOnSigterm) {
  const Xvfb display;
  const ScratchHome home;
  Reports reports;
  LoopbackServer site([&](httplib::Server& s, LoopbackServer&) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
    s.Get("/seen", [&](const httplib::Request& req, httplib::Response& res) {
      reports.add("honor=" + req.get_param_value("honor") + "&theme=" + req.get_param_value("theme"));
      res.status = 204;
    });
  });
  std::vector<std::string> env = appEnvironment(home, display, site.url("/"));
  ChildProcess app({APP_TEST_HOST}, env);

  EXPECT_EQ(reports.waitForOne(30s), std::vector<std::string>{"honor=false&theme=true"});
  // Named by its application id in both halves, as the desktop entry's StartupWMClass names it.
  const XProbe probe(display.display());
  const auto window = probe.mappedTopLevel("vork.mirtal.VORK.Test");
  EXPECT_TRUE(window) << "no window of the app's class on the display";
  if (window) {
    EXPECT_EQ(probe.windowClass(*window),
              std::make_pair(std::string("vork.mirtal.VORK.Test"), std::string("vork.mirtal.VORK.Test")));
  }
  app.signal(SIGTERM);
  EXPECT_EQ(app.exitWithin(10s), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "state/VORK/shell-state"))
      << "SIGTERM closes the window as its user would: its state is kept";
}

// Started with an activation token (a tray's click passes the one its host gave), VORK raises its
// window with it: on X11 GTK ends the startup of that id once the window shows.
TEST(AppStart, AnActivationTokenRaisesTheWindowWithIt) {
  const Xvfb display;
  const ScratchHome home;
  LoopbackServer site([&](httplib::Server& s, LoopbackServer&) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>crew</p>", "text/html"); });
  });
  std::vector<std::string> env = appEnvironment(home, display, site.url("/"));
  env.push_back("XDG_ACTIVATION_TOKEN=vork-token-17");
  const XProbe probe(display.display());
  std::optional<ChildProcess> app;
  const auto message =
      probe.startupMessage([&] { app.emplace(std::vector<std::string>{APP_TEST_HOST}, env); }, "remove:", 30s);
  ASSERT_TRUE(message) << "no startup ended";
  EXPECT_NE(message->find("ID=\"vork-token-17\""), std::string::npos) << *message;
  app->signal(SIGTERM);
  EXPECT_EQ(app->exitWithin(10s), 0);
}

// Started again while it runs (on the same session bus), VORK hands over to the running one and
// ends with 0: no second shell, no second load of the page, and the first one runs on.
TEST(AppStart, ASecondStartHandsOverToTheRunningOne) {
  const Xvfb display;
  const ScratchHome home;
  Reports reports;
  std::atomic<int> pageLoads = 0;
  LoopbackServer site([&](httplib::Server& s, LoopbackServer&) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      ++pageLoads;
      res.set_content("<p>crew</p><script>fetch('/seen?loaded=1')</script>", "text/html");
    });
    s.Get("/seen", [&](const httplib::Request& req, httplib::Response& res) {
      reports.add(req.get_param_value("loaded"));
      res.status = 204;
    });
  });
  std::vector<std::string> env = appEnvironment(home, display, site.url("/"));
  ChildProcess first({APP_TEST_HOST}, env);
  ASSERT_EQ(reports.waitForOne(30s), std::vector<std::string>{"1"}) << "the first start did not load its page";

  ChildProcess second({APP_TEST_HOST}, env);
  EXPECT_EQ(second.exitWithin(30s), 0);
  EXPECT_EQ(pageLoads.load(), 1) << "the second start loaded the page too";
  EXPECT_FALSE(first.exitWithin(0s)) << "the running one ended";
  first.signal(SIGTERM);
  EXPECT_EQ(first.exitWithin(10s), 0);
}

// A FIFO where the window's state is kept: the app starts with the first size (reading it would
// wait for a writer for ever), says why in one line, and leaves the FIFO as it was when it closes.
TEST(AppStart, AStateFileThatIsNoFileIsIgnoredInOneLine) {
  const Xvfb display;
  const ScratchHome home;
  const std::filesystem::path stateFile = home.path() / "state/VORK/shell-state";
  std::filesystem::create_directories(stateFile.parent_path());
  ASSERT_EQ(::mkfifo(stateFile.c_str(), 0600), 0);
  Reports reports;
  LoopbackServer site([&](httplib::Server& s, LoopbackServer&) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
    s.Get("/seen", [&](const httplib::Request&, httplib::Response& res) {
      reports.add("seen");
      res.status = 204;
    });
  });
  ChildProcess app({APP_TEST_HOST},
                   {.setEnv = appEnvironment(home, display, site.url("/")), .errors = ChildErrors::kept});
  EXPECT_EQ(reports.waitForOne(30s), std::vector<std::string>{"seen"}) << app.errors();
  app.signal(SIGTERM);
  EXPECT_EQ(app.exitWithin(10s), 0);
  const std::string errors = app.errors();
  EXPECT_NE(errors.find("VORK: cannot read " + stateFile.string() + ": it is not a regular file"), std::string::npos)
      << errors;
  EXPECT_TRUE(std::filesystem::is_fifo(stateFile));
}

TEST(AppStart, TestHostWithoutAHomePageStopsAtOnce) {
  const auto result = runProcess({APP_TEST_HOST}, {.unsetEnv = {"VORK_TEST_HOME_URL", "DISPLAY"}, .timeLimit = 10s});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "vork_app_test_host: VORK_TEST_HOME_URL is not set\n");
}

}  // namespace
}  // namespace vork::testing
