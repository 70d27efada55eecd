// The tray's icons drawn in a child: what the tray is told when the child fails it, and the icons
// it then has all the same.
#include "host/tray/TrayIconSet.h"
#include "widget/Crew.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "base/WriteAll.h"

namespace {

using namespace vork::host;

// Every crew has its icons at every size, of both kinds.
void expectEveryIcon(const TrayIconSet& icons, const std::string& when) {
  ASSERT_EQ(icons.size(), 3u) << when;
  for (const auto& [crew, icon] : icons) {
    EXPECT_EQ(icon.plain.size(), std::size(kTrayIconSizes)) << vork::widget::crewText(crew) << ", " << when;
    EXPECT_EQ(icon.attention.size(), std::size(kTrayIconSizes)) << vork::widget::crewText(crew) << ", " << when;
  }
}

TEST(TrayIconSet, AChildThatFailsSaysWhyAndTheIconsAreDrawnHere) {
  const std::string what = "cannot draw the tray's icons in a child: ";
  const struct {
    vork::ForkedChild::Work work;
    std::string why;
  } cases[] = {
      {[](int) { return 3; }, "it ended with status 3"},
      {[](int) { return ::raise(SIGKILL); }, "it was ended by signal 9 (SIGKILL)"},  // as the OOM killer ends it
      {[](int out) { return vork::writeAll(out, "ten bytes!") ? 0 : 1; }, "it wrote 10 of "},  // ended early
      // More than the icons come to: it is ended rather than waited for, blocked on a full pipe.
      {[](int out) {
         const std::string block(1 << 16, 'x');
         while (vork::writeAll(out, block)) {
         }
         return 0;
       },
       "a child wrote more than it may"},
  };
  for (const auto& c : cases) {
    const DrawnTrayIcons drawn = drawTrayIconsApart(c.work);
    ASSERT_TRUE(drawn.drawnHere.has_value()) << c.why;
    EXPECT_EQ(drawn.drawnHere->message().rfind(what + c.why, 0), 0u) << drawn.drawnHere->message();
    expectEveryIcon(drawn.icons, c.why);
  }
}

TEST(TrayIconSet, TheDrawingChildGivesEveryIconAndNoReason) {
  const DrawnTrayIcons drawn = drawTrayIconsApart();
  EXPECT_FALSE(drawn.drawnHere.has_value()) << drawn.drawnHere->message();
  expectEveryIcon(drawn.icons, "drawn apart");
}

}  // namespace
