#include <gtest/gtest.h>

#include <string>

#include "Subprocess.h"
#include "TestWidget.h"
#include "Xvfb.h"

namespace {

TEST(WidgetHost, ShowKeepsTheLiveCardOpenOnADisplay) {
  const vork::testing::Xvfb x;
  const vork::testing::TestWidget widget;
  vork::testing::ProcessOptions options;
  options.setEnv = x.environment();
  options.timeLimit = std::chrono::milliseconds(3000);
  const auto r = widget.run({"show", "--family", "medium"}, options);
  // Still open when the limit ended it: the window came up and waits for Escape.
  EXPECT_TRUE(r.timedOut) << "exit " << r.exitCode << ": " << r.err;
  EXPECT_EQ(r.err.find("VORKWidget:"), std::string::npos) << r.err;
}

}  // namespace
