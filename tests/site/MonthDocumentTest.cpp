/*
 * Checks the month documents from three sides: parsing of a month's text key, the JSON built for a
 * month, and the files written for a range of months. The JSON tests parse the generated text back
 * and compare it with the calendar functions or with known labels. The file test then compares a
 * written file with the in-memory document, so it relies on those content checks and adds only
 * location, count and permissions.
 */
#include "site/MonthDocument.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "site/Generate.h"
#include "time/Civil.h"

namespace {

using vork::site::YearMonth;
using vork::testing::readFile;
using vork::testing::TempDir;

TEST(MonthDocument, ParsesOnlyStrictYearMonth) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"2026-12", true},      // the usual form
      {"1901-01", true},      // first supported month parses like any other
      {"2026-1", false},      // month needs two digits
      {"26-12", false},       // year needs four
      {"2026-13", false},     // no 13th month
      {"2026-00", false},     // nor a 0th
      {"2026/12", false},     // only '-' separates
      {"2026-12-01", false},  // a day is not a month
      {" 2026-12", false},    // no spaces
      {"", false},            // nothing
  };
  for (const auto& c : cases) EXPECT_EQ(vork::site::parseYearMonth(c.text).has_value(), c.ok) << c.text;
  // The table checks acceptance only; this also pins which number lands in which field.
  EXPECT_EQ(vork::site::parseYearMonth("2033-11"), (YearMonth{2033, 11}));
}

TEST(MonthDocument, HasExactlyOneMemberPerDayInDateOrder) {
  // Every month of 1901-2100 (2400 documents), each parsed back as JSON.
  for (YearMonth ym = vork::site::kFirstMonth; ym <= vork::site::kLastMonth; ym = vork::site::nextMonth(ym)) {
    const std::string text = vork::site::monthDocument(ym);
    // ordered_json keeps members in text order. Plain json would sort the keys and hide days
    // written out of order.
    const auto doc = nlohmann::ordered_json::parse(text);  // throws on bad JSON or UTF-8
    ASSERT_TRUE(doc.is_object());
    const int days = vork::cal::daysInMonth(ym.year, ym.month);
    ASSERT_EQ(doc.size(), static_cast<std::size_t>(days)) << vork::site::monthKey(ym);
    int day = 0;
    for (const auto& [key, value] : doc.items()) {
      ++day;
      // Three ints of at most 11 characters, two dashes and the NUL need 36 bytes, so nothing is
      // cut off.
      char expected[40];
      std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", ym.year, ym.month, day);
      ASSERT_EQ(key, expected);
      ASSERT_TRUE(value.is_object() && value.size() == 1 && value.at("l").is_string()) << key;
      ASSERT_FALSE(value.at("l").get<std::string>().empty()) << key;
    }
  }
}

// The two days straddle the start of a leap month: 21 March is day 30 of the second month, and 22
// March is day 1 of its repeat, marked 闰.
TEST(MonthDocument, CarriesTheLabelsOfTheDays) {
  const auto doc = nlohmann::json::parse(vork::site::monthDocument({2023, 3}));
  EXPECT_EQ(doc.at("2023-03-21").at("l"), "二月三十");
  EXPECT_EQ(doc.at("2023-03-22").at("l"), "闰二月初一");
}

TEST(Generate, WritesOneDocumentPerMonthUnderTheSitePath) {
  TempDir out;
  // The range crosses a year end and includes both ends: November, December, January and February
  // make 4.
  const auto written = vork::site::generateMonths({2026, 11}, {2027, 2}, out.path());
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 4);
  const auto folder = out.path() / "assets/v2/data/lunar";
  for (const char* name : {"2026-11.json", "2026-12.json", "2027-01.json", "2027-02.json"})
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / name)) << name;
  // With the four names found above, a total of 4 leaves no room for another entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4) << "no temporary files are left";
  EXPECT_EQ(readFile(folder / "2026-12.json"), vork::site::monthDocument({2026, 12}));
  const auto perms = std::filesystem::status(folder / "2026-12.json").permissions();
  EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none) << "a web server must read it";
}

}  // namespace
