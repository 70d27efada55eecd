// The live card (`show`) on a private Xvfb display, without a window manager: its window read
// back with an X probe.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "ChildProcess.h"
#include "PngFrame.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "XProbe.h"
#include "XScreen.h"
#include "Xvfb.h"

namespace {

using vork::testing::ChildErrors;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;
using vork::testing::Frame;
using vork::testing::XProbe;
using vork::testing::XWindow;

TEST(WidgetHost, ShowOpensTheLiveCardOnADisplay) {
  const vork::testing::Xvfb x;
  const vork::testing::TestWidget widget;
  const XProbe probe(x.display());
  std::vector<std::string> env = widget.environment();
  for (const auto& kv : x.environment()) env.push_back(kv);
  ChildProcess card({WIDGET_TEST_HOST, "show", "--family", "medium"},
                    {.setEnv = env, .output = ChildOutput::discarded, .errors = ChildErrors::kept});

  // A mapped window of the menu entry's class, titled as the widget is, the size of a medium card
  // (364 × 170 points at the display's scale of 1).
  std::optional<XWindow> window;
  ASSERT_TRUE(probe.waitFor([&] { return (window = probe.mappedTopLevel("vork.mirtal.VORKWidget")).has_value(); }))
      << "no card on the display: " << card.errors();
  EXPECT_EQ(probe.title(*window), "dedu");
  std::pair<unsigned, unsigned> size;
  EXPECT_TRUE(probe.waitFor([&] { return (size = probe.size(*window)) == std::make_pair(364u, 170u); }, *window))
      << size.first << "x" << size.second;

  // It stays until it is closed, and closes cleanly.
  EXPECT_EQ(card.stop(SIGTERM), 0) << card.errors();
  // Nothing went wrong but the download from this test's site, which refuses: the card logs that.
  std::istringstream said(card.errors());
  for (std::string line; std::getline(said, line);) {
    if (line.starts_with("VORKWidget:")) {
      EXPECT_NE(line.find(": cannot download "), std::string::npos) << line;
    }
  }
}

TEST(WidgetHost, ShowTurnsToTheNextDayAtShanghaiMidnight) {
  const vork::testing::Xvfb x;
  const vork::testing::TestWidget widget;
  const vork::testing::TempDir dir;
  // The Saturday's card, as `render` draws it just after midnight, differs from the Friday's.
  const auto rendered = [&](const std::string& moment) {
    const auto file = dir.path() / (moment + ".png");
    const auto r = widget.run({"render", "--family", "small", "--at", moment, "--output", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return vork::testing::loadPngFrame(file).value_or(Frame{});
  };
  const Frame before = rendered("2026-03-06T23:59:58+08:00");
  const Frame after = rendered("2026-03-07T00:00:01+08:00");
  ASSERT_NE(before.rgb, after.rgb) << "the two days' cards must differ for this test to say anything";

  // Two seconds before midnight: the card's reload lies half an hour ahead, the day's end sooner.
  std::vector<std::string> env = widget.environment();
  for (const auto& kv : x.environment()) env.push_back(kv);
  ChildProcess card(
      {WIDGET_TEST_HOST, "show", "--family", "small", "--position", "0,0", "--at", "2026-03-06T23:59:58+08:00"},
      {.setEnv = env, .output = ChildOutput::discarded, .errors = ChildErrors::kept});
  vork::testing::XScreen screen(x.display());
  ASSERT_TRUE(screen.waitFor([&](const Frame& f) { return f.shows(before, 0, 0); })) << card.errors();
  EXPECT_TRUE(screen.waitFor([&](const Frame& f) { return f.shows(after, 0, 0); })) << card.errors();
}

}  // namespace
