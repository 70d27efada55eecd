#include "host/tray/TrayText.h"

#include <gtest/gtest.h>

#include "OutsideLabels.h"
#include "time/MomentText.h"
#include "widget/ShiftData.h"

namespace {

using namespace vork::host;
using vork::cal::Moment;
using vork::testing::labelPart;
using vork::widget::Crew;

// The parse result is dereferenced unchecked, so the text has to parse.
Moment at(const char* text) { return *vork::cal::parseMoment(text); }

// Weekday, date and shift come from the one moment and so agree; only the lunar text is free,
// which lets a test put markup in it.
ShiftEntry entryAt(const char* moment, std::string lunar) {
  const Moment m = at(moment);
  return {m, ShiftData::weekName(m), ShiftData::solarDate(m), std::move(lunar), ShiftData::shiftName(m)};
}

TEST(TrayText, TextsOfADayWithTheCrewsDuty) {
  const ShiftEntry today = entryAt("2026-12-17T09:00:00+08:00", "冬月初九");
  const TrayTexts t = trayTexts(today, daysAfter(today.date, 7), Crew::yi);
  EXPECT_EQ(t.label, "乙班");
  EXPECT_EQ(t.tooltipTitle, "乙班 周四 12-17 冬月初九");
  EXPECT_EQ(t.tooltipBody,
            "乙班：今天值班\n12-18 周五 甲班\n12-19 周六 丙班\n12-20 周日 乙班\n12-21 周一 甲班\n"
            "12-22 周二 丙班\n12-23 周三 乙班\n12-24 周四 甲班");
  ASSERT_EQ(t.menuDays.size(), 7u);
  EXPECT_EQ(t.menuDays.front(), "今天 乙班 周四 12-17 冬月初九");
  EXPECT_EQ(t.menuDays.back(), "12-23 周三 乙班");
}

TEST(TrayText, TooltipIsEscapedForMarkupAndTheMenuIsNot) {
  const ShiftEntry today = entryAt("2026-12-17T09:00:00+08:00", "<b>&");
  const TrayTexts t = trayTexts(today, daysAfter(today.date, 7), std::nullopt);
  EXPECT_EQ(t.tooltipTitle, "乙班 周四 12-17 &lt;b&gt;&amp;");
  EXPECT_EQ(t.tooltipBody.substr(0, t.tooltipBody.find('\n')), "12-18 周五 甲班") << "no crew, no duty line";
  EXPECT_EQ(t.menuDays.front(), "今天 乙班 周四 12-17 <b>&");
}

// A label from the site leaves the tooltip's title and the menu's first line one line without
// controls; the tooltip is escaped for markup, the menu is not (dbusmenu labels are no markup).
TEST(TrayText, AnOutsideLabelIsOneLineWithoutControlsInTooltipAndMenu) {
  for (const auto& row : vork::testing::outsideLabels()) {
    const ShiftEntry today = entryAt("2026-12-17T09:00:00+08:00", row.label);
    const TrayTexts t = trayTexts(today, daysAfter(today.date, 7), Crew::yi);
    EXPECT_EQ(t.tooltipTitle, "乙班 周四 12-17" + labelPart(row.markup, row)) << row.what;
    EXPECT_EQ(t.menuDays.front(), "今天 乙班 周四 12-17" + labelPart(row.plain, row)) << row.what;
    EXPECT_EQ(t.label, "乙班") << row.what;
  }
  // An underscore would mark the next character as the item's access key, and vanish.
  const TrayTexts t = trayTexts(entryAt("2026-12-17T09:00:00+08:00", "冬_月"), {}, std::nullopt);
  EXPECT_EQ(t.menuDays.front(), "今天 乙班 周四 12-17 冬__月");
  EXPECT_EQ(t.tooltipTitle, "乙班 周四 12-17 冬_月");
}

// What a screen reader says: one sentence of today, the date as it is spoken.
TEST(TrayText, TheSpokenSentenceNamesTodaysCrewWeekdayDateAndLunarDay) {
  const struct {
    const char* moment;
    const char* lunar;
    const char* spoken;
  } cases[] = {
      {"2027-01-05T09:00:00+08:00", "冬月廿八", "今天甲班值班，周二，1月5日，冬月廿八"},
      {"2026-12-17T23:59:59+08:00", "冬月初九", "今天乙班值班，周四，12月17日，冬月初九"},  // the day's last second
      {"2026-12-17T16:30:00Z", "", "今天甲班值班，周五，12月18日"},  // the 18th in Shanghai; no lunar label yet
  };
  for (const auto& c : cases)
    EXPECT_EQ(trayTexts(entryAt(c.moment, c.lunar), {}, std::nullopt).spoken, c.spoken) << c.moment;
  // A label from the site is one plain line there too.
  for (const auto& row : vork::testing::outsideLabels())
    EXPECT_EQ(trayTexts(entryAt("2026-12-17T09:00:00+08:00", row.label), {}, Crew::yi).spoken,
              "今天乙班值班，周四，12月17日" + (row.label.empty() ? std::string() : "，" + row.plain))
        << row.what;
}

TEST(TrayText, AttentionOnTheDutyDayAndItsEveFromTheReminderTime) {
  // 2026-12-16 丙班, 12-17 乙班, 12-18 甲班.
  const struct {
    const char* now;
    std::optional<Crew> crew;
    ReminderTime time;
    TrayStatus status;
  } cases[] = {
      {"2026-12-16T19:59:59+08:00", Crew::yi, {20, 0}, TrayStatus::active},           // the eve, before its time
      {"2026-12-16T20:00:00+08:00", Crew::yi, {20, 0}, TrayStatus::needsAttention},   // the eve, from its time
      {"2026-12-17T00:00:00+08:00", Crew::yi, {20, 0}, TrayStatus::needsAttention},   // the duty day, from midnight
      {"2026-12-17T23:59:59+08:00", Crew::yi, {20, 0}, TrayStatus::needsAttention},   // to its end
      {"2026-12-17T20:30:00+08:00", Crew::jia, {20, 0}, TrayStatus::needsAttention},  // another crew's eve
      {"2026-12-17T21:00:00+08:00", Crew::bing, {20, 0}, TrayStatus::active},         // two days ahead
      {"2026-12-16T08:00:00+08:00", Crew::yi, {7, 30}, TrayStatus::needsAttention},   // an early reminder
      {"2026-12-17T12:00:00+08:00", std::nullopt, {20, 0}, TrayStatus::active},       // no crew chosen
      {"2026-12-16T12:30:00Z", Crew::yi, {20, 0}, TrayStatus::needsAttention},        // 20:30 in Shanghai
  };
  for (const auto& c : cases)
    EXPECT_EQ(trayStatus(at(c.now), c.crew, c.time), c.status)
        << c.now << ' ' << (c.crew ? vork::widget::crewText(*c.crew) : "none");
}

TEST(TrayText, TheStatusChangesOnlyAtTheReminderTimeBetweenMidnights) {
  const ReminderTime evening{20, 0};
  EXPECT_EQ(nextStatusChange(at("2026-12-16T10:00:00+08:00"), evening), at("2026-12-16T20:00:00+08:00"));
  // At 20:00:00 sharp the change has already happened, matching the inclusive start in the cases
  // above; nullopt covers only the time up to midnight.
  EXPECT_EQ(nextStatusChange(at("2026-12-16T20:00:00+08:00"), evening), std::nullopt);
  EXPECT_EQ(nextStatusChange(at("2026-12-16T23:00:00+08:00"), evening), std::nullopt);
  EXPECT_EQ(trayStatusName(TrayStatus::needsAttention), "NeedsAttention");
  EXPECT_EQ(trayStatusName(TrayStatus::active), "Active");
}

}  // namespace
