// The subscription's file and units as values: what a feed file says of itself, what may stand at
// the file's name, and the units systemd reads.
#include "host/calendar/subscribe/SubscribedFeed.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Subprocess.h"
#include "TempDir.h"
#include "host/calendar/CalendarFeed.h"
#include "host/calendar/subscribe/RefreshUnits.h"
#include "time/MomentArg.h"

namespace {

namespace fs = std::filesystem;
using namespace vork::host;
using vork::cal::CivilDate;
using vork::testing::readFile;
using vork::testing::writeFile;
using vork::widget::Crew;

// The result is dereferenced unchecked, so the text must be a date that dateArg accepts.
CivilDate date(const char* text) { return *vork::cal::dateArg(text); }

// A round trip: calendarFeed writes the text and readFeedSummary has to recover the crew, the
// first and last event and the count from that text alone.
TEST(SubscribedFeed, AFeedSaysItsCrewAndDays) {
  // 2026-12-15 is a day of 甲班, 12-16 of 丙班, 12-17 of 乙班 (the rotation runs 甲, 丙, 乙).
  const struct {
    // Empty stands for a feed of every crew, and the summary must give it back as empty too.
    std::optional<Crew> crew;
    const char* first;  // its first and last event
    const char* last;
    int events;
  } cases[] = {
      {std::nullopt, "2026-12-15", "2026-12-21", 7},  // every day
      {Crew::yi, "2026-12-17", "2026-12-20", 2},      // one crew's days only
      {Crew::jia, "2026-12-15", "2026-12-21", 3},
  };
  // The range counts both ends. From the 15th the crews run 甲, 丙, 乙, 甲, 丙, 乙, 甲, so 乙班 has the
  // 17th and 20th (2 events) and 甲班 the 15th, 18th and 21st (3). The summary's days are therefore
  // those of events, not the ends of the range asked for.
  for (const auto& c : cases) {
    const auto summary = readFeedSummary(calendarFeed({date("2026-12-15"), date("2026-12-21"), c.crew}));
    // Fatal, because the lines below dereference the summary.
    ASSERT_TRUE(summary) << calendarName(c.crew);
    EXPECT_EQ(summary->crew, c.crew);
    EXPECT_EQ(summary->first, date(c.first)) << calendarName(c.crew);
    EXPECT_EQ(summary->last, date(c.last)) << calendarName(c.crew);
    EXPECT_EQ(summary->events, c.events) << calendarName(c.crew);
  }
}

TEST(SubscribedFeed, TextThatIsNoFeedOfOursSaysNothing) {
  // Of these three days only the 17th is 乙班's, so the feed has a single event and a change to its
  // DTSTART spoils the only date there is.
  const std::string ours = calendarFeed({date("2026-12-15"), date("2026-12-17"), Crew::yi});
  // Changes the first match in a fresh copy, so each case differs from a good feed in one place.
  // If the feed's wording changes and `from` is no longer found, replace throws std::out_of_range
  // instead of letting the case pass on unchanged text.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = ours;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another program's calendar", replaced("-//vork.mirtal//VORKWidget//ZH", "-//Other//Calendar//EN")},
      {"a name of no crew", replaced("X-WR-CALNAME:VORK 乙班", "X-WR-CALNAME:VORK 丁班")},
      {"a day that does not exist", replaced("DTSTART;VALUE=DATE:20261217", "DTSTART;VALUE=DATE:20261232")},
      {"a date that is no date", replaced("DTSTART;VALUE=DATE:20261217", "DTSTART;VALUE=DATE:2026-12")},
  };
  for (const auto& c : cases) EXPECT_FALSE(readFeedSummary(c.text)) << c.what;
}

// The file is the widget's own: whatever else the user's folder has at its name is refused as it
// is, and nothing is written through a link.
TEST(SubscribedFeed, SomethingElseAtTheNameIsRefusedAndLeft) {
  const vork::testing::TempDir dir;
  const fs::path elsewhere = dir.path() / "mine.ics";
  writeFile(elsewhere, "the user's own calendar\n");
  const struct {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing: both paths are passed
    // in, and those that need no target ignore the second.
    void (*make)(const fs::path& at, const fs::path& elsewhere);
    const char* says;
  } cases[] = {
      {"a link to a file", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }, "symbolic link"},
      {"a dangling link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to.string() + "-no", at); },
       "symbolic link"},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, "not a regular file"},
      {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "not a regular file"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a numbered folder of its own (1, 2, 3, 4), so what an earlier one left cannot
    // stand at the name.
    const fs::path file = dir.path() / std::to_string(++n) / "vork.ics";
    fs::create_directories(file.parent_path());
    // A failed assertion inside a maker returns from that lambda only; the loop goes on to the
    // checks below.
    c.make(file, elsewhere);
    // A FIFO has to be recognised without waiting on it: an ordinary blocking open for reading
    // would hang here, since nobody writes to it.
    const auto read = readSubscribedFeed(file);
    ASSERT_FALSE(read) << c.what;
    EXPECT_NE(read.error().message().find(c.says), std::string::npos) << c.what << ": " << read.error().message();
    // Writing must refuse for the same reason as reading, not replace what stands there.
    const auto written = writeSubscribedFeed(file, "new\n");
    ASSERT_FALSE(written) << c.what;
    EXPECT_NE(written.error().message().find(c.says), std::string::npos) << c.what;
    EXPECT_EQ(readFile(elsewhere), "the user's own calendar\n") << c.what;
    EXPECT_FALSE(fs::exists(file.string() + "-no")) << c.what;
  }
}

TEST(SubscribedFeed, WrittenReadAndRemovedWithItsFolder) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "data" / "VORKWidget" / "calendar" / "vork.ics";
  // The result has two layers: a missing file is a success holding nothing, not an error.
  const auto none = readSubscribedFeed(file);
  ASSERT_TRUE(none && !*none);
  // Nothing has made the folders yet, so the write has to create the whole path; the second write
  // then replaces the content, not appends to it.
  ASSERT_TRUE(writeSubscribedFeed(file, "one\n"));
  ASSERT_TRUE(writeSubscribedFeed(file, "two\n"));
  const auto two = readSubscribedFeed(file);
  ASSERT_TRUE(two && *two);
  EXPECT_EQ(**two, "two\n");
  // True means something was removed. The fallback is the opposite of the expected value here and
  // in the calls below, so an error cannot pass for the right answer.
  EXPECT_EQ(removeSubscribedFeed(file).value_or(false), true);
  EXPECT_FALSE(fs::exists(file.parent_path())) << "its folder held nothing else";
  EXPECT_EQ(removeSubscribedFeed(file).value_or(true), false);

  // A link at the name goes, never what it leads to.
  const fs::path elsewhere = dir.path() / "mine.ics";
  writeFile(elsewhere, "the user's\n");
  // The removal above took the folder with it, so it is made again for the link.
  fs::create_directories(file.parent_path());
  fs::create_symlink(elsewhere, file);
  EXPECT_EQ(removeSubscribedFeed(file).value_or(false), true);
  // is_symlink looks at the name itself, whereas exists would follow the link.
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(readFile(elsewhere), "the user's\n");
}

TEST(RefreshUnits, TheServiceRunsRefreshAndTheTimerRunsDailyInShanghai) {
  const struct {
    const char* program;
    const char* execStart;  // the program's word as systemd must read it back
  } cases[] = {
      {"/usr/libexec/VORK/PlugIns/VORKWidgetCalendar",
       "ExecStart=\"/usr/libexec/VORK/PlugIns/VORKWidgetCalendar\" refresh\n"},
      {"/opt/100% $HOME/VORKWidgetCalendar", "ExecStart=\"/opt/100%% $HOME/VORKWidgetCalendar\" refresh\n"},  // % only
  };
  for (const auto& c : cases) {
    // The quotes keep a path with a space as one word, and a doubled % is how systemd writes a
    // literal one, since a single % starts a specifier.
    const std::string service = calendarServiceUnit(c.program);
    EXPECT_NE(service.find(c.execStart), std::string::npos) << service;
    EXPECT_NE(service.find("Type=oneshot\n"), std::string::npos);
  }
  const std::string timer = calendarTimerUnit();
  // The zone is part of the expression, so the run comes five minutes into Shanghai's day whatever
  // zone the host is set to.
  EXPECT_NE(timer.find("OnCalendar=*-*-* 00:05:00 Asia/Shanghai\n"), std::string::npos) << timer;
  // Persistent makes systemd catch up on a run missed while the machine was off.
  EXPECT_NE(timer.find("Persistent=true\n"), std::string::npos);
  // Without an install target, enabling the timer would have nothing to attach it to.
  EXPECT_NE(timer.find("WantedBy=timers.target\n"), std::string::npos);
}

// systemd itself reads the pair back.
TEST(RefreshUnits, SystemdAcceptsThePair) {
  if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const vork::testing::TempDir dir;
  // The folder's name puts a percent sign, a space and a dollar sign into the path at once, to try
  // the quoting on systemd's own parser.
  const fs::path program = dir.path() / "100% b$x" / "VORKWidgetCalendar";
  fs::create_directories(program.parent_path());
  // verify also checks that the command exists and can be executed, so a real program has to stand
  // at the path.
  fs::copy_file("/bin/true", program);
  writeFile(dir.path() / std::string(kCalendarService), calendarServiceUnit(program.string()));
  writeFile(dir.path() / std::string(kCalendarTimer), calendarTimerUnit());
  const auto verify = vork::testing::runProcess({"/usr/bin/systemd-analyze", "verify",
                                                 (dir.path() / std::string(kCalendarTimer)).string(),
                                                 (dir.path() / std::string(kCalendarService)).string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  // systemd-analyze can print a warning and still exit with 0, so its error output must be empty
  // as well.
  EXPECT_EQ(verify.err, "");
}

}  // namespace
