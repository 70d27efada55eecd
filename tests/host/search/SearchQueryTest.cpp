// What a search of the overview finds: the days for a table of terms, on a Tuesday of 甲班
// (2027-01-05), across the year's end and around a leap day; and the result's ids and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/search/SearchQuery.h"
#include "host/search/SearchResult.h"
#include "time/Civil.h"
#include "time/MomentText.h"

namespace {

using vork::host::searchDays;
using vork::host::searchResultDay;
using vork::host::searchResultId;

std::int64_t day(std::string_view text) { return vork::cal::daysFromCivil(vork::cal::parseCivilDate(text).value()); }

std::vector<std::string> dates(const std::vector<std::int64_t>& days) {
  std::vector<std::string> out;
  for (const std::int64_t d : days) out.push_back(searchResultId(d).substr(4));
  return out;
}

struct QueryCase {
  const char* today;
  std::vector<std::string> terms;
  std::vector<std::string> found;
};

TEST(SearchDays, FindTheDaysEachWordMeans) {
  const QueryCase cases[] = {
      // 班: today and the two days after it
      {"2027-01-05", {"班"}, {"2027-01-05", "2027-01-06", "2027-01-07"}},
      {"2027-01-05", {"今天"}, {"2027-01-05"}},
      {"2027-01-05", {"明天"}, {"2027-01-06"}},
      {"2027-01-05", {"后天"}, {"2027-01-07"}},
      {"2027-01-05", {"今"}, {"2027-01-05"}},  // a term finds the words it begins
      // a crew: its next three days, today's among them
      {"2027-01-05", {"甲班"}, {"2027-01-05", "2027-01-08", "2027-01-11"}},
      {"2027-01-05", {"甲"}, {"2027-01-05", "2027-01-08", "2027-01-11"}},
      {"2027-01-05", {"丙班"}, {"2027-01-06", "2027-01-09", "2027-01-12"}},
      {"2027-01-05", {"乙"}, {"2027-01-07", "2027-01-10", "2027-01-13"}},
      // a weekday: the next such day, today when it is one
      {"2027-01-05", {"周三"}, {"2027-01-06"}},
      {"2027-01-05", {"星期三"}, {"2027-01-06"}},
      {"2027-01-05", {"礼拜三"}, {"2027-01-06"}},
      {"2027-01-05", {"周二"}, {"2027-01-05"}},
      {"2027-01-05", {"周日"}, {"2027-01-10"}},
      {"2027-01-05", {"星期天"}, {"2027-01-10"}},
      {"2027-01-05",
       {"周"},
       {"2027-01-05", "2027-01-06", "2027-01-07", "2027-01-08", "2027-01-09", "2027-01-10", "2027-01-11"}},
      // a date in each form: that day within the year from today
      {"2027-01-05", {"1-05"}, {"2027-01-05"}},
      {"2027-01-05", {"01-05"}, {"2027-01-05"}},
      {"2027-01-05", {"1-5"}, {"2027-01-05"}},
      {"2027-01-05", {"1/5"}, {"2027-01-05"}},
      {"2027-01-05", {"1月5日"}, {"2027-01-05"}},
      {"2027-01-05", {"1月5号"}, {"2027-01-05"}},
      {"2027-01-05", {"1月"}, {"2027-01-05", "2027-01-06", "2027-01-07", "2027-01-08", "2027-01-09", "2027-01-10",
                               "2027-01-11", "2027-01-12", "2027-01-13", "2027-01-14", "2027-01-15", "2027-01-16",
                               "2027-01-17", "2027-01-18", "2027-01-19", "2027-01-20", "2027-01-21", "2027-01-22",
                               "2027-01-23", "2027-01-24", "2027-01-25", "2027-01-26", "2027-01-27", "2027-01-28",
                               "2027-01-29", "2027-01-30", "2027-01-31", "2028-01-01", "2028-01-02", "2028-01-03",
                               "2028-01-04"}},  // the month's days within the year, in order
      {"2027-01-05", {"2027-01-05"}, {"2027-01-05"}},
      {"2027-01-05", {"12-17"}, {"2027-12-17"}},
      {"2027-01-05", {"1-04"}, {"2028-01-04"}},  // passed this year: next year's
      {"2027-01-05", {"2-29"}, {}},              // no leap day within the year
      {"2028-01-05", {"2-29"}, {"2028-02-29"}},
      {"2028-02-29", {"2-28"}, {"2029-02-28"}},
      {"2028-02-29", {"2-29"}, {"2028-02-29"}},
      {"2027-12-31", {"1-01"}, {"2028-01-01"}},  // across the year's end
      {"2027-12-31", {"明天"}, {"2028-01-01"}},
      // the terms all must find a day
      {"2027-01-05", {"甲", "周五"}, {"2027-01-08"}},
      {"2027-01-05", {"班", "丙班"}, {"2027-01-06"}},
      {"2027-01-05", {"明天", "甲班"}, {}},
      {"2027-01-05", {"甲班", "1-08"}, {"2027-01-08"}},
      // nothing
      {"2027-01-05", {"vork"}, {}},
      {"2027-01-05", {"班次"}, {}},
      {"2027-01-05", {}, {}},
      {"2027-01-05", {""}, {}},
      {"2027-01-05", {std::string(65, '1')}, {}},  // longer than any word
  };
  for (const QueryCase& c : cases) {
    std::string shown;
    for (const std::string& t : c.terms) shown += "[" + t + "]";
    EXPECT_EQ(dates(searchDays(day(c.today), c.terms)), c.found) << c.today << ' ' << shown;
  }
}

// More terms than a person types find nothing, whatever they are: the work of one call stays small.
TEST(SearchDays, ManyTermsFindNothing) {
  EXPECT_EQ(searchDays(day("2027-01-05"), std::vector<std::string>(32, "班")).size(), 3u);
  EXPECT_TRUE(searchDays(day("2027-01-05"), std::vector<std::string>(33, "班")).empty());
}

// Every date typed finds exactly its one day within the year from today, on every day of a leap
// year: yesterday's date is next year's, and a 29 February only in a leap year.
TEST(SearchDays, ADateFindsOneDayWithinTheYear) {
  for (std::int64_t today = day("2028-01-01"); today <= day("2028-12-31"); ++today) {
    const vork::cal::CivilDate yesterday = vork::cal::civilFromDays(today - 1);
    const std::string typed = std::to_string(yesterday.month) + "月" + std::to_string(yesterday.day) + "日";
    const auto found = searchDays(today, std::vector<std::string>{typed});
    const vork::cal::CivilDate next{yesterday.year + 1, yesterday.month, yesterday.day};
    if (vork::cal::isValid(next))
      EXPECT_EQ(found, std::vector<std::int64_t>{vork::cal::daysFromCivil(next)}) << typed << " on day " << today;
    else
      EXPECT_TRUE(found.empty()) << typed << " on day " << today;
  }
}

TEST(SearchResultId, NamesADayAndReadsBackOnlyItsOwnForm) {
  EXPECT_EQ(searchResultId(day("2027-01-05")), "day:2027-01-05");
  EXPECT_EQ(searchResultDay("day:2027-01-05"), day("2027-01-05"));
  EXPECT_EQ(searchResultDay("day:2028-02-29"), day("2028-02-29"));
  for (const char* bad : {"", "day:", "day:2027-02-29", "day:2027-13-01", "day:2027-1-05", "day:2027-01-05 ",
                          "day:+027-01-05", "day:-027-01-05", "Day:2027-01-05", "app:2027-01-05", "day:2027/01/05"})
    EXPECT_EQ(searchResultDay(bad), std::nullopt) << bad;
}

TEST(SearchResult, ShowsTheDaysLineAndHowFarItIs) {
  const struct {
    const char* day;
    const char* lunar;
    const char* name;
    const char* description;
    vork::widget::Crew crew;
  } cases[] = {
      {"2027-01-05", "冬月廿八", "周二 1-05 冬月廿八 甲班", "今天", vork::widget::Crew::jia},
      {"2027-01-06", "", "周三 1-06 丙班", "明天", vork::widget::Crew::bing},                        // no label cached
      {"2027-01-07", "腊月\n初一\x01", "周四 1-07 腊月 初一 乙班", "后天", vork::widget::Crew::yi},  // the site's text
      {"2027-01-08", "", "周五 1-08 甲班", "3天后", vork::widget::Crew::jia},
      {"2027-12-17", "", "周五 12-17 丙班", "346天后", vork::widget::Crew::bing},
  };
  for (const auto& c : cases) {
    const auto result = vork::host::searchResult(day("2027-01-05"), day(c.day), c.lunar);
    EXPECT_EQ(result.id, std::string("day:") + c.day);
    EXPECT_EQ(result.name, c.name);
    EXPECT_EQ(result.description, c.description);
    EXPECT_EQ(result.crew, c.crew) << c.day;
  }
}

}  // namespace
