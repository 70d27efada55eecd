/*
 * Checks the shift calendar at two levels: the iCalendar text that calendarFeed returns, and the
 * `calendar` command run as a child process. Feed tests parse the text back with libical into
 * Event records and compare those with fixed tables or with a crew count worked out here, so a
 * wrong rotation in the widget cannot confirm itself. Properties that a parser would hide, such as
 * line folding, CRLF and the order of the header, are checked on the raw text. The command tests
 * lean on the feed tests: they mostly compare the program's output with calendarFeed for the range
 * the options should give.
 */
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Subprocess.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "host/calendar/CalendarFeed.h"
#include "time/Civil.h"
#include "time/MomentText.h"
#include "widget/ShiftProvider.h"

namespace {

namespace fs = std::filesystem;
using vork::cal::CivilDate;
using vork::host::calendarFeed;
using vork::host::CalendarFeedRequest;
using vork::testing::ProcessResult;

// Each call builds its own TestWidget, which lives only for that run; the result is returned by
// value and outlives it.
ProcessResult widget(std::vector<std::string> args) {
  const vork::testing::TestWidget host;
  return host.run(std::move(args));
}

// A bad literal is reported as a non-fatal failure, because gtest's ASSERT macros cannot be used
// in a function that returns a value. The caller then goes on with a default CivilDate, so later
// mismatches in the same test may only be a consequence of the typo.
CivilDate date(std::string_view text) {
  const auto d = vork::cal::parseCivilDate(text);
  if (!d) ADD_FAILURE() << "bad date in the test: " << text;
  return d.value_or(CivilDate{});
}

// One event as read back by libical's own parser.
struct Event {
  std::string uid;
  std::string dtstart;  // YYYYMMDD
  // Exclusive, as iCalendar defines DTEND: a one-day event on 20240228 ends on 20240229.
  std::string dtend;
  // True only when start and end are both DATE values, without a time of day.
  bool datesAreDates = false;
  std::string summary;
  std::string description;
  std::string transp;
};

// Frees the root component together with its children, so the pointers taken while walking the
// events must not outlive the root.
struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// Zero-padded to eight digits, the same form compact() gives a CivilDate, so dates from the parser
// and expected dates compare as plain strings.
std::string yyyymmdd(const icaltimetype& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  return text;
}

std::vector<Event> parsedEvents(const std::string& text) {
  const std::unique_ptr<icalcomponent, ComponentDeleter> calendar(icalparser_parse_string(text.c_str()));
  // The null test comes first: the parser returns null for text it cannot read, and the kind may
  // only be asked of a real component. The empty result then makes the callers' size checks fail
  // too.
  if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
    ADD_FAILURE() << "libical does not read a VCALENDAR back";
    return {};
  }
  std::vector<Event> events;
  // libical keeps the walk's position inside the calendar component, so a nested walk over the
  // same component would upset this one.
  for (icalcomponent* e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    const icaltimetype start = icalcomponent_get_dtstart(e);
    const icaltimetype end = icalcomponent_get_dtend(e);
    // A missing TRANSP gives a null property, recorded below as an empty string so that a
    // comparison fails instead of crashing. Every text is copied into the Event here, before the
    // calendar is freed on return.
    icalproperty* transp = icalcomponent_get_first_property(e, ICAL_TRANSP_PROPERTY);
    events.push_back({icalcomponent_get_uid(e), yyyymmdd(start), yyyymmdd(end),
                      icaltime_is_date(start) && icaltime_is_date(end), icalcomponent_get_summary(e),
                      icalcomponent_get_description(e), transp ? icalproperty_get_value_as_string(transp) : ""});
  }
  return events;
}

// The crew of a day, counted here without the widget's code: 2022-01-01 is 甲班, then 丙班, 乙班.
std::string crewOf(std::int64_t dayNumber) {
  // In rotation order, which is 甲, 丙, 乙; the index is the number of days since 2022-01-01, modulo
  // 3.
  static const char* const crews[] = {"甲班", "丙班", "乙班"};
  const std::int64_t since = dayNumber - vork::cal::daysFromCivil({2022, 1, 1});
  // Floor division keeps the index in 0..2 for days before 2022. For 2021-12-31 `since` is -1, its
  // floor quotient is -1, and -1 + 3 = 2 gives 乙班; the % operator would give -1 and read outside
  // the array.
  return crews[since - vork::cal::floorDiv(since, 3) * 3];
}

std::string compact(const CivilDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(d.year), d.month, d.day);
  return text;
}

// Takes exactly the YYYYMMDD form and puts the dashes back for date(): "20261217" becomes
// "2026-12-17". Day numbers allow subtraction across month ends, which the compact text does not.
std::int64_t dayNumber(const std::string& yyyymmdd) {
  return vork::cal::daysFromCivil(date(yyyymmdd.substr(0, 4) + "-" + yyyymmdd.substr(4, 2) + "-" + yyyymmdd.substr(6)));
}

TEST(CalendarFeed, OneAllDayEventPerShanghaiDayWithItsCrew) {
  const struct {
    const char* day;
    const char* crew;
    const char* description;
  } cases[] = {
      // Across a new year and the rotation's first day.
      {"2021-12-30", "丙班", "周四 12-30"},
      {"2021-12-31", "乙班", "周五 12-31"},
      {"2022-01-01", "甲班", "周六 1-01"},
      {"2022-01-02", "丙班", "周日 1-02"},
      // Across a leap day.
      {"2024-02-28", "乙班", "周三 2-28"},
      {"2024-02-29", "甲班", "周四 2-29"},
      {"2024-03-01", "丙班", "周五 3-01"},
  };
  // Both ends of a range are included, hence the + 1 in the expected size: four events for the
  // first range, three for the second. A day added to either range needs its row in the table
  // above.
  for (const auto& [from, to] : {std::pair{"2021-12-30", "2022-01-02"}, std::pair{"2024-02-28", "2024-03-01"}}) {
    const auto events = parsedEvents(calendarFeed({date(from), date(to), std::nullopt}));
    ASSERT_EQ(events.size(),
              static_cast<std::size_t>(vork::cal::daysFromCivil(date(to)) - vork::cal::daysFromCivil(date(from)) + 1))
        << from;
    for (const Event& e : events) {
      const auto c = std::find_if(std::begin(cases), std::end(cases),
                                  [&](const auto& row) { return compact(date(row.day)) == e.dtstart; });
      // Fatal, since the lines below dereference c.
      ASSERT_NE(c, std::end(cases)) << "unexpected day " << e.dtstart;
      EXPECT_EQ(e.summary, c->crew) << c->day;
      EXPECT_EQ(e.description, c->description) << c->day;
      EXPECT_EQ(e.dtend, compact(vork::cal::civilFromDays(vork::cal::daysFromCivil(date(c->day)) + 1))) << c->day;
      EXPECT_TRUE(e.datesAreDates) << c->day;
      EXPECT_EQ(e.transp, "TRANSPARENT") << c->day;
    }
  }
}

// The loop uses ASSERT so that a shifted rotation stops at the first wrong day instead of
// reporting every day after it. Events must also come in date order without gaps, because the
// index alone decides which day is expected.
TEST(CalendarFeed, EveryDayOfTwoCenturies) {
  const std::string text = calendarFeed({vork::host::kFeedFirstDay, vork::host::kFeedLastDay, std::nullopt});
  const auto events = parsedEvents(text);
  const std::int64_t first = vork::cal::daysFromCivil(vork::host::kFeedFirstDay);
  ASSERT_EQ(events.size(), static_cast<std::size_t>(vork::cal::daysFromCivil(vork::host::kFeedLastDay) - first + 1));
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::int64_t day = first + static_cast<std::int64_t>(i);
    const Event& e = events[i];
    ASSERT_EQ(e.dtstart, compact(vork::cal::civilFromDays(day))) << i;
    ASSERT_EQ(e.dtend, compact(vork::cal::civilFromDays(day + 1))) << e.dtstart;
    ASSERT_EQ(e.summary, crewOf(day)) << e.dtstart;
    ASSERT_TRUE(e.datesAreDates) << e.dtstart;
  }
  // Written as DATE values: the parser above would also take a bare YYYYMMDD as one.
  std::size_t dated = 0;
  // The leading CRLF ties the match to the start of a line, and ++at moves past the match just
  // found; without it the search would find the same place forever.
  for (std::size_t at = 0; (at = text.find("\r\nDTSTART;VALUE=DATE:", at)) != std::string::npos; ++at) ++dated;
  EXPECT_EQ(dated, events.size());
}

TEST(CalendarFeed, CalendarPropertiesNameTheCrew) {
  const struct {
    std::optional<vork::widget::Crew> crew;
    const char* name;
  } cases[] = {
      {std::nullopt, "VORK 班次"},
      {vork::widget::Crew::yi, "VORK 乙班"},
  };
  for (const auto& c : cases) {
    // 2026-12-17 is a 乙班 day, so the feed filtered by that crew still holds an event. Another crew
    // on this day would leave no BEGIN:VEVENT for the expected head to end with.
    const std::string text = calendarFeed({date("2026-12-17"), date("2026-12-17"), c.crew});
    const std::string name(c.name);
    const std::string lines[] = {
        "BEGIN:VCALENDAR",
        "PRODID:-//vork.mirtal//VORKWidget//ZH",
        "VERSION:2.0",
        "METHOD:PUBLISH",
        "NAME:" + name,
        "X-WR-CALNAME:" + name,
        "X-WR-TIMEZONE:Asia/Shanghai",
        "REFRESH-INTERVAL;VALUE=DURATION:P1D",
        "X-PUBLISHED-TTL:P1D",
        "BEGIN:VEVENT",
    };
    std::string head;
    for (const auto& line : lines) head += line + "\r\n";
    // Comparing one joined prefix fixes the order of the properties and rules out extra lines
    // between them, which separate searches would not.
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(text.ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n")) << text;
  }
}

TEST(CalendarFeed, CrewFilterKeepsEveryThirdDay) {
  // Twenty days across a leap day, so each crew has six or seven of them; the lower bound of 6
  // below relies on that.
  const CalendarFeedRequest all{date("2024-02-20"), date("2024-03-10"), std::nullopt};
  const auto everyDay = parsedEvents(calendarFeed(all));
  for (const vork::widget::Crew c : vork::widget::kCrews) {
    const std::string crew(vork::widget::crewText(c));
    auto request = all;
    request.crew = c;
    const auto mine = parsedEvents(calendarFeed(request));
    // The expectation is cut from the unfiltered feed, so the test shows that the filter only
    // drops events and does not rewrite them.
    std::vector<Event> expected;
    std::copy_if(everyDay.begin(), everyDay.end(), std::back_inserter(expected),
                 [&](const Event& e) { return e.summary == crew; });
    ASSERT_EQ(mine.size(), expected.size()) << crew;
    ASSERT_GE(mine.size(), 6u) << crew;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      // The same events as in the full calendar, UIDs included: a filtered subscription and a full
      // one name a day alike.
      EXPECT_EQ(mine[i].uid, expected[i].uid) << crew;
      EXPECT_EQ(mine[i].dtstart, expected[i].dtstart) << crew;
      if (i > 0) {
        EXPECT_EQ(dayNumber(mine[i].dtstart) - dayNumber(mine[i - 1].dtstart), 3) << crew << " " << mine[i].dtstart;
      }
    }
  }
}

TEST(CalendarFeed, UidsAndBytesDependOnlyOnTheDays) {
  const CalendarFeedRequest wide{date("2026-11-01"), date("2027-12-31"), std::nullopt};
  // Lies wholly inside the wide range, so every narrow event must have a counterpart there. Its
  // middle day, index 1, is 2026-12-17.
  const CalendarFeedRequest narrow{date("2026-12-16"), date("2026-12-18"), std::nullopt};
  const std::string once = calendarFeed(wide);
  EXPECT_EQ(calendarFeed(wide), once);  // byte for byte
  const auto narrowEvents = parsedEvents(calendarFeed(narrow));
  ASSERT_EQ(narrowEvents.size(), 3u);
  EXPECT_EQ(narrowEvents[1].uid, "20261217-yi@vork.mirtal");
  const auto wideEvents = parsedEvents(once);
  for (const Event& e : narrowEvents) {
    const auto same =
        std::find_if(wideEvents.begin(), wideEvents.end(), [&](const Event& w) { return w.dtstart == e.dtstart; });
    ASSERT_NE(same, wideEvents.end()) << e.dtstart;
    EXPECT_EQ(same->uid, e.uid);
  }
  std::vector<std::string> uids;
  for (const Event& e : wideEvents) uids.push_back(e.uid);
  // adjacent_find sees only neighbouring duplicates, so the sort has to come first.
  std::sort(uids.begin(), uids.end());
  EXPECT_EQ(std::adjacent_find(uids.begin(), uids.end()), uids.end()) << "a UID names two days";
}

// The length of the UTF-8 sequence at the start of `s`, or 0 when it is not a whole, valid one.
std::size_t utf8Sequence(std::string_view s) {
  // The cast matters where char is signed: a byte such as 0xE4 would otherwise be negative and
  // fail the range checks. Reading byte(0) requires a non-empty `s`.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  // The lead byte decides the length: 丙 is E4 B8 99, so E4 gives 3. Continuation bytes (80 to BF),
  // C0, C1 and anything from F5 up cannot start a character and give 0.
  const std::size_t n = lead < 0x80                   ? 1
                        : lead >= 0xC2 && lead < 0xE0 ? 2
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4
                                                      : 0;
  // Catches a character cut at the end of a line: with only E4 B8 left, n is 3 but the size is 2.
  if (n == 0 || n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return n;
}

// Consumes one sequence at a time and never calls utf8Sequence on an empty view; empty text counts
// as valid.
bool isUtf8(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = utf8Sequence(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

TEST(CalendarFeed, LinesAreCrlfFoldedAt75OctetsOnCharacterBoundaries) {
  // The longest texts the feed writes: a crew's name in the calendar's name, CJK summaries.
  const std::string text = calendarFeed({date("2024-02-27"), date("2024-03-02"), vork::widget::Crew::bing});
  ASSERT_TRUE(text.ends_with("\r\n"));
  std::string unfolded;
  std::size_t lines = 0;
  // Walks the physical lines while rebuilding the logical ones in `unfolded`. The text ends with
  // CRLF, as asserted above, so the last step lands exactly on text.size() and ends the loop.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t crlf = text.find("\r\n", at);
    ASSERT_NE(crlf, std::string::npos);
    const std::string_view line(text.data() + at, crlf - at);
    ++lines;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << "a bare CR or LF in: " << line;
    EXPECT_LE(line.size(), 75u) << line;
    // Each physical line is whole characters: a fold never cuts a UTF-8 sequence.
    EXPECT_TRUE(isUtf8(line)) << line;
    if (line.starts_with(" ")) {
      ASSERT_FALSE(unfolded.empty()) << "the first line is a continuation";
      // Only the one space that marks a fold is dropped; a second space would belong to the value.
      unfolded += line.substr(1);
    } else {
      if (!unfolded.empty()) unfolded += '\n';
      unfolded += line;
    }
    at = crlf + 2;
  }
  EXPECT_GT(lines, 20u);
  EXPECT_TRUE(isUtf8(unfolded));
  // With a newline on both sides the match is a whole logical line, so a summary with anything
  // after the crew's name would not pass. The range has two 丙班 days, 2024-02-27 and 2024-03-01.
  EXPECT_NE(unfolded.find("\nSUMMARY:丙班\n"), std::string::npos) << unfolded;
}

TEST(CalendarFeed, DefaultRangeIsThePreviousMonthToTwelveMonthsAhead) {
  const struct {
    const char* now;
    const char* first;
    const char* last;
  } cases[] = {
      {"2026-12-16T09:00:00+08:00", "2026-11-01", "2027-12-31"},
      {"2027-01-15T12:00:00+08:00", "2026-12-01", "2028-01-31"},
      {"2026-12-31T16:30:00Z", "2026-12-01", "2028-01-31"},       // already 2027-01-01 in Shanghai
      {"2027-02-05T12:00:00+08:00", "2027-01-01", "2028-02-29"},  // ends on a leap day
      {"1901-01-10T12:00:00+08:00", "1901-01-01", "1902-01-31"},  // no days before 1901
      {"2100-06-01T12:00:00+08:00", "2100-05-01", "2100-12-31"},  // none after 2100
  };
  for (const auto& c : cases) {
    const auto now = vork::cal::parseMoment(c.now);
    ASSERT_TRUE(now) << c.now;
    // The span runs from the first day of the previous month to the last day of the month twelve
    // ahead, counted from the Shanghai date: 16:30 UTC on 2026-12-31 is 00:30 on 2027-01-01 there,
    // so the range starts in December, not November.
    const CalendarFeedRequest r = vork::host::defaultFeedRange(*now);
    EXPECT_EQ(r.first, date(c.first)) << c.now;
    EXPECT_EQ(r.last, date(c.last)) << c.now;
    EXPECT_FALSE(r.crew) << c.now;
  }
}

// --- The command line, in the widget's test host --------------------------------------------------

TEST(CalendarCommand, WritesTheFeedToStdout) {
  // Passes one option as two arguments and one with "=", so both spellings are covered. 2022-01-01
  // is the only 甲班 day in the range.
  const auto r = widget({"calendar", "--from", "2021-12-30", "--to=2022-01-02", "--crew", "甲班"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, calendarFeed({date("2021-12-30"), date("2022-01-02"), vork::widget::Crew::jia}));
  const auto again = widget({"calendar", "--from", "2021-12-30", "--to=2022-01-02", "--crew", "甲班"});
  EXPECT_EQ(again.out, r.out);
}

TEST(CalendarCommand, DefaultRangeFollowsTheClock) {
  // The child reads the clock itself, somewhere between these two readings, so its range must
  // equal one of the two.
  const auto before = vork::host::defaultFeedRange(ShiftProvider::systemNow());
  const auto r = widget({"calendar"});
  const auto after = vork::host::defaultFeedRange(ShiftProvider::systemNow());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A month may turn between the two readings of the clock.
  EXPECT_TRUE(r.out == calendarFeed(before) || r.out == calendarFeed(after));
}

// A start given alone keeps the default span's length, counted from the start's month: from the
// first month through the thirteenth after it, cut at the last day a feed may have.
TEST(CalendarCommand, AStartAloneCarriesTheDefaultSpan) {
  const struct {
    const char* from;
    const char* last;
  } cases[] = {
      {"2030-01-01", "2031-02-28"}, {"2030-01-20", "2031-02-28"}, {"2026-11-30", "2027-12-31"},
      {"2030-12-31", "2032-01-31"}, {"2027-01-15", "2028-02-29"},  // ends on a leap day
      {"2100-01-01", "2100-12-31"},                                // none after 2100
  };
  for (const auto& c : cases) {
    const auto r = widget({"calendar", "--from", c.from, "--crew", "乙班"});
    ASSERT_EQ(r.exitCode, 0) << c.from << ": " << r.err;
    // The start stays the day that was given; only the end is counted from its month. 2030-01-20
    // and 2030-01-01 therefore share the end 2031-02-28.
    EXPECT_EQ(r.out, calendarFeed({date(c.from), date(c.last), vork::widget::Crew::yi})) << c.from;
  }
}

TEST(CalendarCommand, OutputReplacesTheFile) {
  const vork::testing::TempDir dir;
  const fs::path ics = dir.path() / "vork.ics";
  // The old content differs from any feed, so the comparison below fails if the file is left alone
  // or appended to.
  vork::testing::writeFile(ics, "an older calendar\n");
  const auto r = widget({"calendar", "--from", "2024-02-28", "--to", "2024-03-01", "--output", ics.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(vork::testing::readFile(ics), calendarFeed({date("2024-02-28"), date("2024-03-01"), std::nullopt}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "a temporary file is left";

  // A file that cannot be written is a run-time failure with status 1, distinct from the status 2
  // that bad arguments give.
  const auto missing = widget({"calendar", "--output", (dir.path() / "no-such-folder" / "vork.ics").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no-such-folder"), std::string::npos) << missing.err;
}

TEST(CalendarCommand, BadInputExitsWithStatusTwoNamingTheValue) {
  const vork::testing::TestWidget host;
  const vork::testing::UsageCase cases[] = {
      // what the one-line message must mention
      {{"calendar", "--from", "2022-3-07"}, "'2022-3-07'"},
      {{"calendar", "--to", "2023-02-29"}, "'2023-02-29'"},                          // no such day
      {{"calendar", "--from", "1900-12-31", "--to", "1901-01-02"}, "'1900-12-31'"},  // before 1901
      {{"calendar", "--from", "2100-12-01", "--to", "2101-01-01"}, "'2101-01-01'"},  // after 2100
      {{"calendar", "--from", "2022-03-08", "--to", "2022-03-07"}, "'2022-03-08' is after --to '2022-03-07'"},
      {{"calendar", "--to", "1950-01-01"}, "'1950-01-01' is before the default start"},  // no --from to blame
      {{"calendar", "--crew", "丁班"}, "'丁班'"},
      {{"calendar", "--crew", "jia"}, "'jia'"},
      {{"calendar", "--crew"}, "--crew"},
      {{"calendar", "--crew", "甲班", "--crew", "乙班"}, "--crew given twice"},
      {{"calendar", "--json"}, "'--json'"},
      {{"calendar", "2022-03-07"}, "'2022-03-07'"},
  };
  vork::testing::expectUsageErrors(host, cases);
}

TEST(CalendarCommand, HelpShowsTheOptions) {
  const auto r = widget({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("calendar [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--crew 甲班|丙班|乙班] [--output FILE.ics]"),
            std::string::npos)
      << r.out;
}

// An independent reader, when the machine has one: Python's icalendar package.
TEST(CalendarCommand, PythonIcalendarReadsTheFeed) {
  // The import is tried in a process of its own, so a missing interpreter or package skips the
  // test instead of failing it.
  if (vork::testing::runProcess({"/usr/bin/python3", "-c", "import icalendar"}).exitCode != 0)
    GTEST_SKIP() << "python3-icalendar is not installed";
  const vork::testing::TempDir dir;
  const fs::path ics = dir.path() / "vork.ics";
  vork::testing::writeFile(ics, calendarFeed({date("2024-02-28"), date("2024-03-01"), std::nullopt}));
  // The path reaches the script as sys.argv[1], which avoids quoting it inside the code. The file
  // is opened as bytes, so Python does no newline or encoding conversion before the package reads
  // it.
  const auto r = vork::testing::runProcess(
      {"/usr/bin/python3", "-c",
       "import sys, icalendar\n"
       "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
       "for e in cal.walk('VEVENT'):\n"
       "    print(e['UID'], e.decoded('DTSTART').isoformat(), e.decoded('DTEND').isoformat(), e['SUMMARY'])\n",
       ics.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "20240228-yi@vork.mirtal 2024-02-28 2024-02-29 乙班\n"
            "20240229-jia@vork.mirtal 2024-02-29 2024-03-01 甲班\n"
            "20240301-bing@vork.mirtal 2024-03-01 2024-03-02 丙班\n");
}

}  // namespace
