#include "widget/ShiftWidget.h"

#include <gtest/gtest.h>

#include "config/SiteConfig.h"
#include "time/MomentText.h"

namespace {

using vork::timeline::Family;

TEST(ShiftWidget, DeclaresItselfToTheGallery) {
  const ShiftWidget widget;
  const auto config = widget.body();
  EXPECT_EQ(widget.kind, "VORKShiftWidget");
  EXPECT_EQ(config.kind, "VORKShiftWidget");
  EXPECT_EQ(config.displayName, "dedu");
  EXPECT_EQ(config.description, "今日班次、日期与农历");
  EXPECT_EQ(config.families, (std::vector<Family>{Family::systemSmall, Family::systemMedium}));
}

// The widget reads its lunar labels from the build's site and keeps them in the app group; only
// tests hand the provider another source.
TEST(ShiftWidget, ProviderAsksTheBuildsSiteAndCachesInTheAppGroup) {
  const auto config = ShiftWidget{}.body();
  const auto& source = config.provider.lunarSource();
  EXPECT_EQ(source.baseURL, vork::kSiteBaseURL);
  EXPECT_EQ(source.suiteName, "group.vork.mirtal.widget");
  EXPECT_EQ(source.timeoutInterval, std::chrono::seconds(10));
}

TEST(ShiftWidget, ContentDrawsACopyOfTheEntry) {
  const auto config = ShiftWidget{}.body();
  ShiftEntry e{*vork::cal::parseMoment("@1646582400"), "周一", "3-07", "二月初五", "乙班"};
  const ShiftWidgetView view = config.content(e);
  e.shift = "changed";
  EXPECT_EQ(view.entry.shift, "乙班");
  EXPECT_EQ(view.entry.lunar, "二月初五");
}

}  // namespace
