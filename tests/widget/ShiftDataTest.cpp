/*
 * Checks the three-day crew rotation and its date labels, all derived from a moment as seen on
 * Shanghai's calendar. A table of hand-picked moments with expected labels is run once plainly and
 * again under other device zones and locales. Further tests cover the constant tables, their first
 * use from several threads, and two centuries of days compared with the C library. Several tests
 * change the process's TZ or locale and reset them at their end.
 */
#include "widget/ShiftData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "time/MomentText.h"

namespace {

using vork::cal::Moment;
namespace chr = std::chrono;

// Throws on an unreadable moment, so a typo in the table shows up as a failure naming the string.
Moment at(const char* iso) {
  const auto m = vork::cal::parseMoment(iso);
  if (!m) throw std::invalid_argument(iso);
  return *m;
}

// One moment and its expected labels. The count is whole days from 2022-01-01, negative before it,
// and the crew follows from its remainder by 3: 65 leaves 2, 乙班. The solar label leaves the month
// unpadded, "3-07", where the ISO key has "2022-03-07".
struct Row {
  const char* moment;
  std::int64_t count;
  const char* shift;
  const char* week;
  const char* solar;
  const char* iso;
  const char* month;
};

// The rotation's edge cases. Days before the base count whole Shanghai days: one crew per day,
// changing at Shanghai midnight, before 2022-01-01 as after it.
const Row kRows[] = {
    {"2022-01-01T00:00:00+08:00", 0, "甲班", "周六", "1-01", "2022-01-01", "2022-01"},  // the base day begins
    {"2022-01-01T23:59:59+08:00", 0, "甲班", "周六", "1-01", "2022-01-01", "2022-01"},
    {"2022-01-02T08:00:00+08:00", 1, "丙班", "周日", "1-02", "2022-01-02", "2022-01"},
    {"2022-01-03T08:00:00+08:00", 2, "乙班", "周一", "1-03", "2022-01-03", "2022-01"},
    {"2022-01-04T08:00:00+08:00", 3, "甲班", "周二", "1-04", "2022-01-04", "2022-01"},
    {"2022-03-06T15:59:59Z", 64, "丙班", "周日", "3-06", "2022-03-06", "2022-03"},  // 23:59:59 in Shanghai
    {"2022-03-06T16:00:00Z", 65, "乙班", "周一", "3-07", "2022-03-07", "2022-03"},  // 00:00:00 on 7 March
    {"2022-03-07T09:00:00+08:00", 65, "乙班", "周一", "3-07", "2022-03-07", "2022-03"},
    {"2022-12-31T12:00:00+08:00", 364, "丙班", "周六", "12-31", "2022-12-31", "2022-12"},
    {"2021-12-31T12:00:00+08:00", -1, "乙班", "周五", "12-31", "2021-12-31", "2021-12"},  // the day before the base
    {"2021-12-31T00:00:00+08:00", -1, "乙班", "周五", "12-31", "2021-12-31", "2021-12"},
    {"2021-12-31T00:00:01+08:00", -1, "乙班", "周五", "12-31", "2021-12-31", "2021-12"},
    {"2021-12-31T23:59:59.999+08:00", -1, "乙班", "周五", "12-31", "2021-12-31", "2021-12"},
    {"2021-12-30T12:00:00+08:00", -2, "丙班", "周四", "12-30", "2021-12-30", "2021-12"},
    {"2021-12-29T12:00:00+08:00", -3, "甲班", "周三", "12-29", "2021-12-29", "2021-12"},
    {"2021-12-29T00:00:00+08:00", -3, "甲班", "周三", "12-29", "2021-12-29", "2021-12"},
    {"1901-01-01T00:00:00+08:00", -44'195, "丙班", "周二", "1-01", "1901-01-01", "1901-01"},
    {"2100-12-31T23:59:59+08:00", 28'853, "乙班", "周五", "12-31", "2100-12-31", "2100-12"},
};

// Uses EXPECT throughout, so one run reports every label that is wrong for a moment, not just the
// first.
void expectRow(const Row& r) {
  const Moment m = at(r.moment);
  EXPECT_EQ(ShiftData::dayCount(m), r.count) << r.moment;
  EXPECT_EQ(ShiftData::shiftName(m), r.shift) << r.moment;
  EXPECT_EQ(ShiftData::weekName(m), r.week) << r.moment;
  EXPECT_EQ(ShiftData::solarDate(m), r.solar) << r.moment;
  EXPECT_EQ(ShiftData::isoKey(m), r.iso) << r.moment;
  EXPECT_EQ(ShiftData::monthKey(m), r.month) << r.moment;
}

TEST(ShiftData, EdgeCases) {
  for (const Row& r : kRows) expectRow(r);
}

TEST(ShiftData, ConstantsAreTheRotationsTables) {
  // The table is in order of duty, 甲 then 丙 then 乙, not in the characters' customary order;
  // sorting it would shift the whole rotation.
  EXPECT_EQ(ShiftData::pat[0], "甲班");
  EXPECT_EQ(ShiftData::pat[1], "丙班");
  EXPECT_EQ(ShiftData::pat[2], "乙班");
  // Index 0 is Sunday, and the entries lack the 周 that weekName puts in front.
  EXPECT_EQ(ShiftData::weekNames[0], "日");
  EXPECT_EQ(ShiftData::weekNames[6], "六");
  EXPECT_EQ(ShiftData::base().year, 2022);
  EXPECT_EQ(ShiftData::base().month, 1);
  EXPECT_EQ(ShiftData::base().day, 1);
  EXPECT_EQ(ShiftData::cn().id(), "Asia/Shanghai");
}

TEST(ShiftData, LabelsIgnoreTheDevicesZoneAndLocale) {
  const char* zones[] = {"America/Los_Angeles", "Pacific/Kiritimati", "UTC", "Asia/Shanghai"};
  const char* locales[] = {"C", "C.UTF-8", "POSIX"};
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    // The C library takes up a changed TZ here; without this call some of its functions may go on
    // using the old zone.
    tzset();
    for (const char* locale : locales) {
      std::setlocale(LC_ALL, locale);
      for (const Row& r : kRows) expectRow(r);
    }
  }
  // Zone and locale belong to the whole process, so they are reset for the tests that run after
  // this one.
  unsetenv("TZ");
  tzset();
  std::setlocale(LC_ALL, "C");
}

// The first use of the constants from many threads at once. Runs in a fresh process (the
// "threadsafe" death-test style re-executes the binary), so that nothing was built before.
TEST(ShiftDataDeathTest, ConcurrentFirstUseSeesOneValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 only if all 16 threads built the same string and it
  // is the expected one for 7 March 2022.
  EXPECT_EXIT(
      {
        const Moment m = at("2022-03-06T16:00:00Z");
        std::vector<std::string> results(16);
        std::vector<std::thread> threads;
        for (auto& out : results)
          threads.emplace_back([&out, m] {
            // Each thread writes only its own element, and the vector keeps its size while they
            // run, so no lock is needed.
            out = ShiftData::shiftName(m) + ShiftData::weekName(m) + ShiftData::solarDate(m) + ShiftData::isoKey(m) +
                  ShiftData::monthKey(m);
          });
        for (auto& t : threads) t.join();
        const std::set<std::string> distinct(results.begin(), results.end());
        std::exit(distinct.size() == 1 && *distinct.begin() == "乙班周一3-072022-03-072022-03" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every Shanghai day of 1901-2100 against an independent reckoning: the C library's local time
// under TZ=Asia/Shanghai from the system's tz database (China's daylight-saving years included),
// and the standard library's civil calendar for the day count.
TEST(ShiftData, EveryDayFrom1901To2100MatchesTheSystemTzDatabase) {
  // mktime and localtime_r below work in this zone.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  const auto base = chr::sys_days{chr::year{2022} / 1 / 1};
  static const char* const kWeek[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  char expect[32];
  // Starts as the day before the loop's first, so the check just before midnight has an answer on
  // the first pass too.
  std::string previousIso = "1900-12-31";
  // Runs over 73,049 days, with counts from -44,195 to 28,853. The ASSERT checks stop at the first
  // mismatch instead of repeating it for every later day.
  for (auto d = chr::sys_days{chr::year{1901} / 1 / 1}; d <= chr::sys_days{chr::year{2100} / 12 / 31};
       d += chr::days{1}) {
    const chr::year_month_day ymd{d};
    std::tm local{};
    local.tm_year = static_cast<int>(ymd.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // Negative lets mktime work out itself whether daylight saving applies; 0 would claim standard
    // time, an hour off in summer 1988.
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);  // the first second of the day in Shanghai
    // -1 is mktime's error value. As a real time it would be 07:59:59 in Shanghai, so no midnight
    // there can be mistaken for it.
    ASSERT_NE(midnight, -1);
    std::tm check{};
    localtime_r(&midnight, &check);
    // Where a clock change skips midnight, mktime may settle on a neighbouring time; reading it
    // back proves the moment still falls on the intended day.
    ASSERT_EQ(check.tm_mday, local.tm_mday);

    const std::int64_t count = (d - base).count();
    // The remainder keeps the sign in C++: for -1 it is -1, and adding 3 before the second
    // remainder gives index 2, 乙班. Without that, days before the base would index outside the
    // table.
    const char* shift = ShiftData::pat[static_cast<std::size_t>(((count % 3) + 3) % 3)].data();
    std::snprintf(expect, sizeof expect, "%04d-%02d-%02d", check.tm_year + 1900, check.tm_mon + 1, check.tm_mday);
    const std::string iso = expect;
    std::snprintf(expect, sizeof expect, "%d-%02d", check.tm_mon + 1, check.tm_mday);
    const std::string solar = expect;

    // Widened to 64 bits before the multiplication, so that seconds turned into milliseconds
    // cannot overflow a narrower time_t.
    const Moment start = vork::cal::momentFromUnixMillis(std::int64_t{midnight} * 1000);
    // Noon is tried as well as the day's start; an hour's clock change cannot push it into another
    // day.
    for (const Moment m : {start, start + chr::hours{12}}) {
      ASSERT_EQ(ShiftData::isoKey(m), iso) << vork::cal::formatMomentUTC(m);
      ASSERT_EQ(ShiftData::monthKey(m), iso.substr(0, 7));
      ASSERT_EQ(ShiftData::solarDate(m), solar) << iso;
      ASSERT_EQ(ShiftData::weekName(m), kWeek[check.tm_wday]) << iso;
      ASSERT_EQ(ShiftData::dayCount(m), count) << iso;
      ASSERT_EQ(ShiftData::shiftName(m), shift) << iso;
    }
    // The last millisecond before midnight still belongs to the day before.
    ASSERT_EQ(ShiftData::isoKey(start - chr::milliseconds{1}), previousIso) << iso;
    // The count must step at the same instant as the date: for 2022-01-01 the millisecond before
    // gives -1.
    ASSERT_EQ(ShiftData::dayCount(start - chr::milliseconds{1}), count - 1) << iso;
    previousIso = iso;
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
