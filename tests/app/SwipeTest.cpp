// Touchpad swipes through the history, on the real app (its test host) under a headless sway
// of the test's own: a virtual pointer on sway's seat sends what a touchpad sends for a
// two-finger swipe, and the pages tell their server what they saw (shown, the pointer, a wheel).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessSway.h"
#include "LoopbackServer.h"
#include "ScratchHome.h"
#include "VirtualPointer.h"

namespace vork::testing {
namespace {

using namespace std::chrono_literals;

// Page N of three: a link over the whole page to page N+1 (none on the last), no taller than the
// window (a page that scrolls would hide the fault: its scroll bars repaint it). It reports when it
// is shown (loaded or taken back from the page cache), the first pointer move after that, and
// every wheel event that reaches it; a passive listener leaves the swipe to WebKit.
std::string page(int n) {
  const std::string self = std::to_string(n);
  const std::string link =
      n < 2 ? "<a href=\"/p/" + std::to_string(n + 1) + "\" style=\"position:fixed;inset:0\">next</a>" : "";
  return "<!doctype html><html><head><title>page " + self + "</title></head><body style=\"margin:0\">" + link +
         "<script>\n"
         "function report(kind) { fetch('/event?page=" +
         self +
         "&kind=' + kind, {cache: 'no-store'}); }\n"
         "var moved = false;\n"
         "addEventListener('pageshow', function() { moved = false; report('shown'); });\n"
         "addEventListener('mousemove', function() { if (!moved) { moved = true; report('pointer'); } });\n"
         "addEventListener('wheel', function() { report('wheel'); }, {passive: true});\n"
         "</script></body></html>";
}

// What the pages reported, as "N:kind", in order.
class Reports {
 public:
  void add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  // Waits for `event` to arrive after the ones already consumed; consumes everything up to it.
  bool waitFor(const std::string& event, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (; next_ < seen_.size(); ++next_)
        if (seen_[next_] == event) {
          ++next_;
          return true;
        }
      return false;
    });
  }
  std::string all() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& e : seen_) out += e + " ";
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  std::size_t next_ = 0;
};

// After the fingers lift, WebKit animates the page into place for at most 400 ms (its own bound,
// run on the window's frame clock); a scroll event during that animation starts a new gesture in
// WebKit that a wheel never ends. Nothing tells when the animation is over: WebKitGTK has no signal
// for it, the page reports that it is shown while it may still run, and the app is another
// process. So this is the one wait in the tests that is a fixed time: the animation's own bound,
// with room for a slow frame clock, before the test scrolls.
constexpr auto kSwipeAnimationOver = 1000ms;

// What the test does between the two swipes.
enum class Between {
  nothing,  // the second swipe comes alone, as a user swiping twice
  wheel,    // mouse wheel steps until the page sees one: scrolling works again after a swipe
};

struct Swipes {
  const char* name;
  // WebKit's own compositing switch for the app, or nothing for the app's own choice (which is
  // no compositing on a machine without a GPU render node).
  const char* compositing;
  Between between;
  SwipeDirection second;
  int landsOn;  // the page the second swipe shows
};

// The case's name in test listings, rather than its bytes.
void PrintTo(const Swipes& swipes, std::ostream* out) { *out << swipes.name; }

class SwipeTest : public ::testing::TestWithParam<Swipes> {
 protected:
  void SetUp() override {
    if (!HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (scripts/install-deps installs it)";
  }
};

TEST_P(SwipeTest, SecondSwipeNavigatesToo) {
  const HeadlessSway sway;
  const ScratchHome home;
  Reports reports;
  LoopbackServer site([&](httplib::Server& s, LoopbackServer&) {
    s.Get(R"(/p/(\d))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(page(std::stoi(req.matches[1])), "text/html");
    });
    s.Get("/event", [&](const httplib::Request& req, httplib::Response& res) {
      reports.add(req.get_param_value("page") + ":" + req.get_param_value("kind"));
      res.status = 204;
    });
  });
  ::unsetenv("DISPLAY");  // the app reaches sway and nothing else
  ::unsetenv("WAYLAND_DISPLAY");
  std::vector<std::string> env = home.environment();
  for (auto& kv : sway.clientEnvironment()) env.push_back(std::move(kv));
  env.insert(env.end(), {"GDK_BACKEND=wayland", "VORK_TEST_HOME_URL=" + site.url("/p/0")});
  if (*GetParam().compositing) env.emplace_back(GetParam().compositing);
  ChildProcess app({APP_TEST_HOST}, env);
  VirtualPointer pointer(sway.socket());

  ASSERT_TRUE(reports.waitFor("0:shown", 30s)) << reports.all() << sway.log();
  // The window fills the output: its middle is on the page, whatever the header bar's height.
  pointer.moveTo(HeadlessSway::kWidth / 2, HeadlessSway::kHeight / 2, HeadlessSway::kWidth, HeadlessSway::kHeight);
  ASSERT_TRUE(reports.waitFor("0:pointer", 10s)) << "the page never saw the pointer: " << reports.all();
  // Clicked links, so that every page is in the history as its user's own.
  pointer.click();
  ASSERT_TRUE(reports.waitFor("1:shown", 10s)) << reports.all();
  pointer.click();
  ASSERT_TRUE(reports.waitFor("2:shown", 10s)) << reports.all();

  pointer.swipe(SwipeDirection::back);
  ASSERT_TRUE(reports.waitFor("1:shown", 10s)) << "the first swipe did not go back: " << reports.all();
  std::this_thread::sleep_for(kSwipeAnimationOver);
  if (GetParam().between == Between::wheel) {
    // A page that sees a wheel step again is one that WebKit no longer keeps scrolling from. A step
    // that WebKit swallows leaves no trace anywhere (it only makes the app repaint the page, which
    // nothing outside the app sees), so each step gets a quarter of a second for the page's report
    // before the next is sent: a bounded retry, not a wait on an event, because there is none.
    bool scrolls = false;
    for (const auto end = std::chrono::steady_clock::now() + 10s; !scrolls && std::chrono::steady_clock::now() < end;) {
      pointer.wheelNotch();
      scrolls = reports.waitFor("1:wheel", 250ms);
    }
    EXPECT_TRUE(scrolls) << "after a swipe, scrolling never reached the page again: " << reports.all();
  }

  pointer.swipe(GetParam().second);
  EXPECT_TRUE(reports.waitFor(std::to_string(GetParam().landsOn) + ":shown", 10s))
      << "the second swipe did nothing: " << reports.all();
}

INSTANTIATE_TEST_SUITE_P(Twice, SwipeTest,
                         ::testing::Values(Swipes{"BackThenBack", "", Between::nothing, SwipeDirection::back, 0},
                                           Swipes{"BackWheelForward", "", Between::wheel, SwipeDirection::forward, 2},
                                           Swipes{"BackThenForwardWithoutCompositing",
                                                  "WEBKIT_DISABLE_COMPOSITING_MODE=1", Between::nothing,
                                                  SwipeDirection::forward, 2},
                                           Swipes{"BackWheelBackComposited", "WEBKIT_FORCE_COMPOSITING_MODE=1",
                                                  Between::wheel, SwipeDirection::back, 0}),
                         [](const ::testing::TestParamInfo<Swipes>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vork::testing
