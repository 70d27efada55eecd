#include "host/bar/BarLine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OutsideLabels.h"
#include "time/MomentText.h"
#include "widget/Crew.h"

namespace {

using namespace vork::host;
using vork::testing::labelPart;
using vork::widget::Crew;

// The literal must stay one that parseMoment accepts, because its result is dereferenced before
// any test runs.
const ShiftEntry kEntry{*vork::cal::parseMoment("2026-12-17T09:00:00+08:00"), "周四", "12-17", "冬月初九", "乙班"};

TEST(BarLine, PlainLeavesOutAMissingLunarLabel) {
  EXPECT_EQ(barLine(kEntry, {}, BarFormat::plain), "乙班 周四 12-17 冬月初九");
  ShiftEntry noLunar = kEntry;
  // An empty label must take its separating space with it, so the line ends at the date.
  noLunar.lunar.clear();
  EXPECT_EQ(barLine(noLunar, {}, BarFormat::plain), "乙班 周四 12-17");
}

TEST(BarLine, WaybarGivesTextAltClassAndAWeekAhead) {
  // The day itself is left out: seven days after 12-17 are 12-18 to 12-24.
  const auto ahead = daysAfter(kEntry.date, 7);
  ASSERT_EQ(ahead.size(), 7u);
  EXPECT_EQ(ahead.front().solar, "12-18");
  EXPECT_EQ(ahead.front().shift, "甲班");
  EXPECT_EQ(ahead.back().solar, "12-24");

  const auto j = nlohmann::json::parse(barLine(kEntry, ahead, BarFormat::waybar));
  EXPECT_EQ(j.at("text"), "乙班");
  EXPECT_EQ(j.at("alt"), "yi");
  EXPECT_EQ(j.at("class"), nlohmann::json::array({"crew-yi"}));
  const std::string tooltip = j.at("tooltip");
  EXPECT_EQ(tooltip.substr(0, tooltip.find('\n')), "2026-12-17 周四 12-17 冬月初九 乙班");
  // One line for the day and seven for the days ahead make eight lines, hence seven newlines.
  EXPECT_EQ(std::count(tooltip.begin(), tooltip.end(), '\n'), 7) << tooltip;
  EXPECT_NE(tooltip.find("\n12-18 周五 甲班"), std::string::npos) << tooltip;
}

// Waybar's alt and class name the day's crew in ASCII, for a style sheet and format-icons.
TEST(BarLine, WaybarNamesEachCrewBySlug) {
  const struct {
    const char* shift;
    const char* slug;
  } cases[] = {
      {"甲班", "jia"}, {"丙班", "bing"}, {"乙班", "yi"}, {"丁班", "unknown"},  // a shift text that names no crew
  };
  for (const auto& c : cases) {
    ShiftEntry e = kEntry;
    e.shift = c.shift;
    const auto j = nlohmann::json::parse(barLine(e, {}, BarFormat::waybar, Crew::jia));
    EXPECT_EQ(j.at("alt"), c.slug) << c.shift;
    EXPECT_EQ(j.at("class").at(0), std::string("crew-") + c.slug) << c.shift;
  }
}

// Waybar reads text and tooltip as Pango markup: a label from the site must not become markup.
TEST(BarLine, WaybarEscapesMarkupInEveryLabel) {
  ShiftEntry hostile = kEntry;
  hostile.lunar = "<b>初九</b> & 'x'";
  const auto j = nlohmann::json::parse(barLine(hostile, {}, BarFormat::waybar));
  EXPECT_NE(j.at("tooltip").get<std::string>().find("&lt;b&gt;初九&lt;/b&gt; &amp; &apos;x&apos;"), std::string::npos)
      << j.at("tooltip");
}

// A label from the site, whatever it holds, leaves every format's line one line without controls,
// escaped where a bar may read markup: i3blocks' texts always, since markup=pango is the user's.
TEST(BarLine, EveryFormatShowsAnOutsideLabelAsOneLineWithoutControls) {
  for (const auto& row : vork::testing::outsideLabels()) {
    ShiftEntry e = kEntry;
    e.lunar = row.label;
    EXPECT_EQ(barLine(e, {}, BarFormat::plain), "乙班 周四 12-17" + labelPart(row.plain, row)) << row.what;
    const std::string i3blocks = barLine(e, {}, BarFormat::i3blocks);
    EXPECT_EQ(nlohmann::json::parse(i3blocks).at("full_text"), "乙班 周四 12-17" + labelPart(row.markup, row))
        << row.what;
    const auto waybar = nlohmann::json::parse(barLine(e, daysAfter(e.date, 7), BarFormat::waybar, Crew::yi));
    const std::string tooltip = waybar.at("tooltip");
    EXPECT_EQ(tooltip.substr(0, tooltip.find('\n')), "2026-12-17 周四 12-17" + labelPart(row.markup, row) + " 乙班")
        << row.what;
    EXPECT_EQ(std::count(tooltip.begin(), tooltip.end(), '\n'), 8) << row.what << ": the crew's line, seven days";
    // Both JSON lines are what a bar reads: nothing of the label's is left for JSON to escape.
    EXPECT_EQ(i3blocks.find('\\'), std::string::npos) << row.what;
  }
}

TEST(BarLine, I3blocksGivesFullAndShortText) {
  const auto j = nlohmann::json::parse(barLine(kEntry, {}, BarFormat::i3blocks));
  EXPECT_EQ(j.at("full_text"), "乙班 周四 12-17 冬月初九");
  EXPECT_EQ(j.at("short_text"), "乙班");
}

TEST(BarLine, OnlyTheCrewsOwnDayIsOnDuty) {
  const auto mine = nlohmann::json::parse(barLine(kEntry, {}, BarFormat::waybar, Crew::yi));
  EXPECT_EQ(mine.at("class"), nlohmann::json::array({"crew-yi", "on-duty"}));
  EXPECT_NE(mine.at("tooltip").get<std::string>().find("\n乙班：今天值班"), std::string::npos);
  const auto other = nlohmann::json::parse(barLine(kEntry, {}, BarFormat::waybar, Crew::jia));
  EXPECT_EQ(other.at("class"), nlohmann::json::array({"crew-yi"}));
  EXPECT_NE(other.at("tooltip").get<std::string>().find("\n甲班：明天值班"), std::string::npos);
}

TEST(BarLine, FormatsByName) {
  EXPECT_EQ(barFormatArg("waybar").value(), BarFormat::waybar);
  EXPECT_EQ(barFormatArg("i3blocks").value(), BarFormat::i3blocks);
  EXPECT_EQ(barFormatArg("plain").value(), BarFormat::plain);
  const auto polybar = barFormatArg("polybar");
  // Stops here if the name was accepted, since there would be no error to read below.
  ASSERT_FALSE(polybar);
  EXPECT_EQ(polybar.error().kind, vork::ErrorKind::usage);
  EXPECT_NE(polybar.error().message().find("'polybar'"), std::string::npos) << polybar.error().message();
}

}  // namespace
