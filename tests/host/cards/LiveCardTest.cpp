// The live card (`show`) on a private Xvfb display, without a window manager: its window read
// back with an X probe.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "ChildProcess.h"
#include "TestWidget.h"
#include "XProbe.h"
#include "Xvfb.h"

namespace {

using vork::testing::ChildErrors;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;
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

}  // namespace
