// The records the surfaces keep for `VORKWidget status`: a surface's record in the runtime folder,
// the dedupe of its stderr lines, the download record in the state folder, and what their readers
// make of files that are not what they should be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "host/status/DownloadRecord.h"
#include "host/status/FailureLog.h"
#include "host/status/ProcessStart.h"
#include "host/status/SurfaceRecord.h"
#include "time/MomentText.h"

namespace {

namespace fs = std::filesystem;
using vork::Error;
using vork::cal::Moment;
using vork::cal::parseMoment;
using namespace vork::host;

// The text must be a valid moment, since the result is dereferenced without a check.
Moment at(const char* text) { return *parseMoment(text); }

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected text fails instead of throwing.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the next
// read sees the whole text. The parent folder must already exist.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// XDG_RUNTIME_DIR pointed at a folder of the test's own for as long as the object lives.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    // The old value is copied before setenv, because changing the variable may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  // The destructor's body runs before dir_ is destroyed, so the variable has stopped naming the
  // folder by the time that member goes.
  ~RuntimeFolder() { ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1); }
  // Only names the path and creates nothing, so a test can check that the folder was never made,
  // or must create it before writing records by hand.
  fs::path records() const { return dir_.path() / "VORKWidget"; }

 private:
  vork::testing::TempDir dir_;
  std::string old_;
};

// What this process writes on stderr while the object lives.
class StderrCapture {
 public:
  // Descriptor 2 is duplicated first so that restore() can put it back. The flush sends text
  // already buffered to the real stderr instead of into the capture.
  StderrCapture() : saved_(::dup(2)) {
    std::fflush(stderr);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { restore(); }
  // Reading ends the capture: descriptor 2 is put back first, so whatever is written later is not
  // in the file. Call it after the last write of interest.
  std::string text() {
    restore();
    return readAll(file_);
  }

 private:
  void restore() {
    // A saved_ of -1 means stderr is already back. The destructor calls this again after text(),
    // and must not duplicate or close a descriptor number that may have been reused.
    if (saved_ < 0) return;
    // Flushed while descriptor 2 still leads to the file, otherwise buffered text would land on
    // the real stderr and be missing from the capture.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  vork::testing::TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in order of
  // declaration.
  fs::path file_ = dir_.path() / "stderr";
  int saved_;
};

// Two layers are unwrapped: the outer one holds an error if reading failed, the inner one is empty
// when no process has the pid.
std::uint64_t ownStartTicks() { return processStartTicks(::getpid()).value().value(); }

TEST(ProcessStart, TheStartTimeIsReadPastANameWithSpacesAndParentheses) {
  // Fields 3 to 21 are ones; field 22, the start time, is 4242.
  std::string stat = "77 (a) (b c)) S";
  // The S is field 3, so eighteen ones fill fields 4 to 21 and 4242 lands at 22. The name here is
  // "a) (b c)", so counting must begin after the last closing parenthesis; beginning after the
  // first would shift the fields.
  for (int field = 4; field <= 21; ++field) stat += " 1";
  stat += " 4242 5 6\n";
  EXPECT_EQ(startTicksInStat(stat), 4242u);
  EXPECT_EQ(startTicksInStat("77 (no fields)"), std::nullopt);
  // 1 << 30 is 1073741824, above Linux's highest possible pid. A process that does not exist is an
  // empty answer and not an error, hence value() on the outer layer.
  EXPECT_EQ(processStartTicks(1 << 30).value(), std::nullopt) << "no pid is that large";
}

TEST(FailureLog, PrintsEachReasonOnceUntilASuccessComesBetween) {
  const Error timeout = Error::failure("cannot download", "Timeout was reached");
  const Error refused = Error::failure("cannot download", "Couldn't connect to server");
  enum Step { failTimeout, failRefused, success };
  const struct {
    Step step;
    bool prints;
    const char* why;
  } cases[] = {
      {failTimeout, true, "a first failure"},
      {failTimeout, false, "the same reason at the next reload"},
      {failRefused, true, "a new reason"},
      {failTimeout, false, "a reason seen before, no success between"},
      {success, false, ""},
      {failTimeout, true, "the same reason after a success"},
      {failTimeout, false, "and not again"},
  };
  // One log serves the whole table, so the rows depend on their order: each expectation follows
  // from the failures and successes above it.
  FailureLog log("VORKWidget");
  for (const auto& c : cases) {
    if (c.step == success) {
      log.recovered();
      continue;
    }
    const auto line = log.lineFor(c.step == failTimeout ? timeout : refused);
    EXPECT_EQ(line.has_value(), c.prints) << c.why;
  }
  // A reason not seen before prints although no success came since the last row. Its line break is
  // written as a backslash and an n, so one failure stays one line.
  EXPECT_EQ(log.lineFor(Error::failure("cannot download", "a\nb")), "VORKWidget: cannot download: a\\nb\n");
}

TEST(SurfaceRecord, AppearsWhenOpenedAndGoesWithTheObject) {
  const RuntimeFolder runtime;
  // Declared outside the inner block so that the path can still be checked once the record is
  // destroyed.
  fs::path file;
  {
    auto record = SurfaceRecord::open(Surface::tray);
    ASSERT_TRUE(record) << record.error().message();
    file = record->file();
    EXPECT_EQ(file, runtime.records() / ("surface-tray-" + std::to_string(::getpid())));
    EXPECT_EQ(fs::status(runtime.records()).permissions(), fs::perms::owner_all);
    const auto found = readSurfaceRecords(runtime.records());
    ASSERT_EQ(found.running.size(), 1u);
    EXPECT_EQ(found.running[0].facts.surface, Surface::tray);
    EXPECT_EQ(found.running[0].facts.pid, ::getpid());
    EXPECT_EQ(found.running[0].facts.startTicks, ownStartTicks());
    EXPECT_FALSE(found.running[0].facts.lastFailure);
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(readSurfaceRecords(runtime.records()).running.empty());
}

TEST(SurfaceRecord, WithoutARuntimeFolderKeepsNoFileAndStillSaysItsFailures) {
  // Still needed although the variable is unset next: it restores the caller's value at the end
  // and names the folder that must not appear.
  const RuntimeFolder runtime;
  ::unsetenv("XDG_RUNTIME_DIR");
  auto record = SurfaceRecord::open(Surface::bar);
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_TRUE(record->file().empty());
  StderrCapture err;
  record->noteFailure(Error::failure("cannot download", "Timeout was reached"), at("2027-01-04T22:00:00Z"));
  EXPECT_EQ(err.text(), "VORKWidget: cannot download: Timeout was reached\n");
  EXPECT_FALSE(fs::exists(runtime.records()));
}

TEST(SurfaceRecord, KeepsTheLastFailureAndPrintsOneLinePerDistinctReason) {
  const RuntimeFolder runtime;
  auto record = SurfaceRecord::open(Surface::bar);
  ASSERT_TRUE(record) << record.error().message();
  const Error timeout = Error::failure("cannot download", "Timeout was reached");
  StderrCapture err;
  record->noteFailure(timeout, at("2027-01-04T22:00:00Z"));
  record->noteFailure(timeout, at("2027-01-04T22:30:00Z"));
  record->noteFailure(timeout, at("2027-01-04T23:00:00Z"));
  // The file is parsed while the record is still open: each failure must reach the disk at once,
  // even one whose line is not printed again.
  auto facts = parseSurfaceRecord(readAll(record->file()));
  ASSERT_TRUE(facts && facts->lastFailure);
  EXPECT_EQ(facts->lastFailure->at, at("2027-01-04T23:00:00Z")) << "the last one is kept";
  EXPECT_EQ(facts->lastFailure->reason, "cannot download: Timeout was reached");
  EXPECT_FALSE(facts->lastFailure->recoveredAt);

  // A recovery does not erase the failure, it adds the time of recovery to it. It also lets the
  // same reason be printed again.
  record->noteRecovered(at("2027-01-04T23:30:00Z"));
  facts = parseSurfaceRecord(readAll(record->file()));
  ASSERT_TRUE(facts && facts->lastFailure);
  EXPECT_EQ(facts->lastFailure->recoveredAt, at("2027-01-04T23:30:00Z"));
  record->noteFailure(timeout, at("2027-01-05T00:00:00Z"));
  const std::string line = "VORKWidget: cannot download: Timeout was reached\n";
  // Four failures give two lines: the first at 22:00 and the one at 00:00 after the recovery.
  // Those at 22:30 and 23:00 only update the file.
  EXPECT_EQ(err.text(), line + line) << "once, then again after the success";
}

TEST(SurfaceRecord, AStaleRecordIsNeverRunningAndTheNextOpenClearsIt) {
  const RuntimeFolder runtime;
  fs::create_directory(runtime.records());
  const std::string self = std::to_string(::getpid());
  const std::string ticks = std::to_string(ownStartTicks());
  // The pid and start time are spliced in without quotes, so they must be passed as decimal digits
  // to become JSON numbers.
  const auto recordText = [](const std::string& surface, const std::string& pid, const std::string& start) {
    return R"({"surface":")" + surface + R"(","pid":)" + pid + R"(,"startTicks":)" + start +
           R"(,"since":"2027-01-04T22:00:00Z"})";
  };
  const struct {
    const char* name;
    std::string text;
    bool running;
    const char* why;
  } cases[] = {
      {"surface-bar-1073741824", recordText("bar", "1073741824", "5"), false, "its process is gone"},
      {"surface-card-", recordText("card", self, std::to_string(ownStartTicks() + 1)), false,
       "its pid is another process's, started at another time"},
      {"surface-tray-", recordText("tray", self, ticks), true, "this very process"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    // Names ending in a dash get this process's pid, which is known only at run time; the first
    // row carries its own.
    if (name.ends_with('-')) name += self;
    write(runtime.records() / name, c.text);
  }
  const auto found = readSurfaceRecords(runtime.records());
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(found.unreadable.empty()) << found.unreadable.front().message();
  for (const auto& c : cases) {
    // Matches by prefix because the table's names may lack the pid. The three prefixes differ, so
    // each row finds its own file only.
    const auto in = [&](const std::vector<FoundRecord>& list) {
      return std::ranges::any_of(list,
                                 [&](const FoundRecord& r) { return r.file.filename().string().starts_with(c.name); });
    };
    EXPECT_EQ(in(found.running), c.running) << c.why;
    EXPECT_EQ(in(found.stale), !c.running) << c.why;
  }
  const auto record = SurfaceRecord::open(Surface::bar);
  ASSERT_TRUE(record);
  const auto after = readSurfaceRecords(runtime.records());
  EXPECT_TRUE(after.stale.empty());
  // The tray record written by hand survives the clearing because its pid and start time are this
  // process's; the bar is the one just opened, which must still be alive here.
  EXPECT_EQ(after.running.size(), 2u) << "this process's tray and bar";
}

TEST(SurfaceRecord, AFileThatIsNoRecordSaysSoWithoutWaiting) {
  const RuntimeFolder runtime;
  fs::create_directory(runtime.records());
  const fs::path folder = runtime.records();
  const std::string self = std::to_string(::getpid());
  write(folder / ("surface-bar-" + self), "{not json");
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that did not
  // guard against this would hang the test here.
  ASSERT_EQ(::mkfifo((folder / ("surface-tray-" + self)).c_str(), 0600), 0);
  write(folder / ("surface-card-" + self), std::string(1 << 20, ' '));
  // A good record under another pid's name is no record of that pid either.
  write(folder / "surface-bar-1", R"({"surface":"bar","pid":2,"startTicks":5,"since":"2027-01-04T22:00:00Z"})");
  // Other files of the folder are not looked at: the card's instance file, a writer's leftover.
  write(folder / "desktop-card-wayland-0", "12\n");
  // Neither this name, with its suffix after the pid, nor the one above, without the surface
  // prefix, may add a message to the exact list compared below.
  write(folder / ("surface-bar-" + self + ".tmp-abcdef"), "{");

  const auto found = readSurfaceRecords(folder);
  EXPECT_TRUE(found.running.empty());
  std::vector<std::string> messages;
  for (const auto& e : found.unreadable) messages.push_back(e.message());
  // A folder's entries come in no fixed order, so both lists are sorted before they are compared.
  std::ranges::sort(messages);
  std::vector<std::string> expected = {
      "cannot read " + (folder / "surface-bar-1").string() + ": it is no surface record",
      "cannot read " + (folder / ("surface-bar-" + self)).string() + ": it is no surface record",
      "cannot read " + (folder / ("surface-card-" + self)).string() + ": it is larger than 16384 bytes",
      "cannot read " + (folder / ("surface-tray-" + self)).string() + ": it is not a regular file",
  };
  std::ranges::sort(expected);
  EXPECT_EQ(messages, expected);
}

TEST(DownloadRecord, KeepsTheLastMonthStoredBesideTheLastFailure) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "VORKWidget" / "downloads.json";
  // The VORKWidget folder does not exist yet, so noting the download has to create it. The empty
  // braces stand for a download that succeeded.
  ASSERT_TRUE(noteDownloadIn(file, "2027-01", {}, at("2027-01-01T00:00:03Z")));
  ASSERT_TRUE(noteDownloadIn(file, "2027-02", vork::fail(Error::failure("cannot download", "HTTP status 503")),
                             at("2027-02-01T00:00:04Z")));
  const auto record = readDownloadRecord(file);
  ASSERT_TRUE(record && *record) << (record ? "none" : record.error().message());
  const DownloadRecord expected{
      StoredMonth{"2027-01", at("2027-01-01T00:00:03Z")},
      FailedDownload{"2027-02", at("2027-02-01T00:00:04Z"), "cannot download: HTTP status 503"}};
  EXPECT_EQ(**record, expected);
  // Pins the exact bytes: keys in alphabetical order, no spaces between them, and one line break
  // at the end.
  EXPECT_EQ(readAll(file),
            R"({"failed":{"at":"2027-02-01T00:00:04Z","month":"2027-02","reason":"cannot download: HTTP status 503"},)"
            R"("stored":{"at":"2027-01-01T00:00:03Z","month":"2027-01"}})"
            "\n");
}

TEST(DownloadRecord, WhatIsNoRecordIsStartedAfreshAndWhatIsNoFileIsLeftAlone) {
  const vork::testing::TempDir dir;
  const fs::path broken = dir.path() / "broken.json";
  // Valid JSON of the wrong shape: stored is a number where an object with a month and a time
  // belongs.
  write(broken, "{\"stored\": 7}");
  EXPECT_EQ(readDownloadRecord(broken).error().message(),
            "cannot read " + broken.string() + ": it is no download record");
  ASSERT_TRUE(noteDownloadIn(broken, "2027-01", {}, at("2027-01-01T00:00:00Z")));
  EXPECT_TRUE(readDownloadRecord(broken).value()->stored);

  const fs::path fifo = dir.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Noting reads the old record first, and that read refuses the FIFO. The error comes back and
  // nothing is written over it, as the last check confirms.
  const auto noted = noteDownloadIn(fifo, "2027-01", {}, at("2027-01-01T00:00:00Z"));
  ASSERT_FALSE(noted);
  EXPECT_EQ(noted.error().message(), "cannot read " + fifo.string() + ": it is not a regular file");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A reason is text from outside: bytes that are no UTF-8 do not cost the record.
  const fs::path odd = dir.path() / "odd.json";
  ASSERT_TRUE(noteDownloadIn(odd, "2027-01", vork::fail(Error::failure("cannot download", "bad \xff byte")),
                             at("2027-01-01T00:00:00Z")));
  // The single byte FF comes back as EF BF BD, the UTF-8 form of the replacement character U+FFFD,
  // with the text around it intact.
  EXPECT_EQ(readDownloadRecord(odd).value()->failed->reason, "cannot download: bad \xEF\xBF\xBD byte");
}

}  // namespace
