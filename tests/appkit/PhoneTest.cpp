// The shell on a phone's screen as Phosh runs it: 720×1440 pixels at scale 2, 360×720 points
// (Xvfb with GDK_SCALE=2), real WebKit on pages served by the test on 127.0.0.1.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DisplayEnvironment.h"
#include "PageServer.h"
#include "ShellHarness.h"
#include "WebKitTest.h"

namespace vork::testing {
namespace {

constexpr int kWidth = 360, kHeight = 720;  // the screen in points

const auto* const displayEnvironment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment({.screen = "720x1440x24", .scale = 2}));

using Phone = WebKitTest;

std::string link(const std::string& url) { return "<!doctype html><a id='go' href='" + url + "'>go</a>"; }
constexpr const char* kClick = "document.getElementById('go').click()";

// The window fills the screen and can be no larger; a page of another site loads in it, and the
// header bar names that site's origin until the view is back on the site's own pages.
TEST_F(Phone, TheWindowFitsAndItsHeaderBarNamesAnotherSitesOrigin) {
  PageServer site, other;  // two ports: two origins
  site.addPage("/", {link(other.url("/")), ""});
  site.addPage("/back", {"<!doctype html><p>home again</p>", ""});
  other.addPage("/", {link(site.url("/back")), ""});
  const auto run = runShell({.homeURL = site.url("/"), .afterSettle = {kClick, kClick}});
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.settles.size(), 3u);
  const std::string otherOrigin = other.url("/").substr(std::string("http://").size());
  const struct {
    std::string url;
    std::string subtitle;
  } expected[] = {
      {site.url("/"), ""},                                              // the site's home
      {other.url("/"), otherOrigin.substr(0, otherOrigin.size() - 1)},  // 127.0.0.1:PORT, loaded inside
      {site.url("/back"), ""},                                          // back on the site: cleared
  };
  for (std::size_t i = 0; i < run.settles.size(); ++i) {
    const Settle& s = run.settles[i];
    EXPECT_EQ(s.url, expected[i].url) << i;
    EXPECT_EQ(s.subtitle, expected[i].subtitle) << s.url;
    EXPECT_TRUE(s.headerBarShown) << s.url;
    EXPECT_EQ(s.shownWidth, kWidth) << s.url;
    EXPECT_EQ(s.shownHeight, kHeight) << s.url;
    EXPECT_LE(s.minimumWidth, kWidth) << s.url;
    EXPECT_LE(s.minimumHeight, kHeight) << s.url;
  }
  EXPECT_TRUE(run.openedOnDesktop.empty());
}

TEST_F(Phone, FullscreenShowsThePageAloneOnTheWholeScreen) {
  PageServer pages;
  pages.addPage("/", {"<!doctype html><p>crew</p>", ""});
  const auto run = runShell({.homeURL = pages.url("/"), .windowMode = appkit::WindowMode::fullscreen});
  ASSERT_EQ(run.settles.size(), 1u);
  EXPECT_FALSE(run.settles[0].headerBarShown);
  EXPECT_LE(run.settles[0].shownWidth, kWidth);
  EXPECT_LE(run.settles[0].shownHeight, kHeight);
}

// A size kept on a larger screen (the phone docked to a monitor last time) is cut to this one.
TEST_F(Phone, ASizeKeptOnALargerScreenIsCutToTheScreen) {
  std::filesystem::create_directories(home().path() / "state/VORK");
  std::ofstream(home().path() / "state/VORK/shell-state") << "width=1280\nheight=800\nmaximized=false\nzoom=1\n";
  PageServer pages;
  pages.addPage("/", {"<!doctype html><p>crew</p>", ""});
  const auto run = runShell({.homeURL = pages.url("/")});
  ASSERT_EQ(run.settles.size(), 1u);
  const Settle& s = run.settles[0];
  ASSERT_TRUE(s.window);
  EXPECT_EQ(s.window->width, kWidth) << s.shownWidth << "x" << s.shownHeight;
  EXPECT_EQ(s.window->height, kHeight);
  EXPECT_EQ(s.shownWidth, kWidth);
  EXPECT_EQ(s.shownHeight, kHeight);
}

}  // namespace
}  // namespace vork::testing
