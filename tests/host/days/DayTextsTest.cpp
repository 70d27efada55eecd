#include "host/days/DayTexts.h"

#include <gtest/gtest.h>

#include "time/MomentText.h"

namespace {

using namespace vork::host;
using vork::widget::Crew;

const vork::cal::Moment kThursday = *vork::cal::parseMoment("2026-12-17T09:00:00+08:00");  // a day of 乙班

TEST(DayTexts, TheDaysAheadAreTheNextShanghaiDays) {
  // 23:30 in Shanghai is still the 17th there, whatever the device's zone says.
  const auto ahead = daysAfter(*vork::cal::parseMoment("2026-12-17T15:30:00Z"), 7);
  ASSERT_EQ(ahead.size(), 7u);
  EXPECT_EQ(dayAheadLine(ahead.front()), "12-18 周五 甲班");
  EXPECT_EQ(dayAheadLine(ahead.back()), "12-24 周四 甲班");
}

TEST(DayTexts, SummaryLeavesOutAMissingLunarLabel) {
  ShiftEntry e{kThursday, "周四", "12-17", "冬月初九", "乙班"};
  EXPECT_EQ(daySummary(e), "乙班 周四 12-17 冬月初九");
  e.lunar.clear();
  EXPECT_EQ(daySummary(e), "乙班 周四 12-17");
}

TEST(DayTexts, NextDutyIsCountedInShanghaiDays) {
  const struct {
    Crew crew;
    const char* text;
  } cases[] = {
      {Crew::yi, "今天值班"},  // 2026-12-17 is a day of 乙班
      {Crew::jia, "明天值班"},
      {Crew::bing, "后天值班"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextDutyText(kThursday, c.crew), c.text) << vork::widget::crewText(c.crew);
}

}  // namespace
