// `VORKWidget status` in the test host: what it tells from a home set up by each case, as text and
// as JSON, and a real status-bar module seen running while it runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestWidget.h"
#include "TricklingSite.h"
#include "host/cards/CardInstance.h"
#include "host/status/ProcessStart.h"
#include "preferences/Preferences.h"
#include "widget/MonthCache.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vork::testing::ProcessOptions;
using vork::testing::ProcessResult;
using vork::testing::TestWidget;

// Parent folders are made first, so a case can put a file anywhere in a fresh home. The stream is
// a temporary that closes at the end of the statement, so the bytes are in the file before the
// host is started.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Not kept from before main: the test main forks, and the tests run in the child.
std::string self() { return std::to_string(::getpid()); }
// Start ticks tell this process from another that had the same pid. Both steps of the result are
// unwrapped without a check: an error or a missing value throws and ends the test.
std::string selfTicks() { return std::to_string(vork::host::processStartTicks(::getpid()).value().value()); }

// Surface records and the desktop cards' instance files both go in this folder; the tests tell
// them apart by file name prefix.
fs::path records(const TestWidget& w) { return w.home().runtimeDir() / "VORKWidget"; }

// pid and ticks go in unquoted, so they must be decimal digits to come out as JSON numbers. A
// non-empty `more` must begin with its own comma, since it is pasted in just before the closing
// brace. The fixed `since` of 22:00 UTC on the 4th is 06:00 on the 5th in Shanghai, the time the
// cases expect.
std::string surfaceRecord(const std::string& surface, const std::string& pid, const std::string& ticks,
                          const std::string& more = "") {
  return R"({"surface":")" + surface + R"(","pid":)" + pid + R"(,"startTicks":)" + ticks +
         R"(,"since":"2027-01-04T22:00:00Z")" + more + "}";
}

// "{self}" → this test's pid, "{home}" → the case's home.
std::string filled(std::string text, const TestWidget& w) {
  // The search goes on behind the text just put in, so a value that holds its own key cannot make
  // the loop endless. With pid 4321, "surface-bar-{self}" becomes "surface-bar-4321".
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{self}", self()}, {"{home}", w.home().path()}})
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// Text after the last newline is dropped: "a\nb" gives only "a". An expected last line is
// therefore found only if the output ends it with a newline.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The step moves `start` first and then searches from the new `start`; the other way round, the
  // same newline would be found again.
  for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool holdsLine(const std::vector<std::string>& lines, const std::string& wanted) {
  // A line ending in "…" stands for every line that starts so.
  if (wanted.ends_with("…")) {
    // The ellipsis is three bytes in UTF-8, so its length is taken from the string itself and not
    // counted as one character.
    const std::string start = wanted.substr(0, wanted.size() - std::string("…").size());
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(start); });
  }
  // Without the ellipsis the whole line must match, the padding between label and value included.
  return std::ranges::find(lines, wanted) != lines.end();
}

// `status ARGS` in the widget's home; `options` adds to its environment or takes from it.
ProcessResult status(const TestWidget& w, std::vector<std::string> args, ProcessOptions options) {
  // Going in at the front, the host and its subcommand come before the caller's arguments:
  // {"--json"} becomes host, status, --json.
  args.insert(args.begin(), {WIDGET_TEST_HOST, "status"});
  std::vector<std::string> env = w.environment();
  // A name to be unset must also leave the widget's own list, which is handed on as variables to
  // set. The "=" in the prefix keeps longer names that merely begin the same.
  for (const auto& name : options.unsetEnv)
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
  // The caller's entries follow the widget's, so that a case can override one of them.
  env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());
  options.setEnv = std::move(env);
  return vork::testing::runProcess(args, options);
}

// Each case gets a fresh home, fills it through `setUp`, then runs status twice, as text and as
// JSON, against the same files. Exit code 0 is expected throughout, even where a store or record
// cannot be read: such trouble is part of the answer and not a failure of the command.
TEST(Status, TellsWhatTheHomeHolds) {
  const std::string bar = "bar";
  const struct {
    const char* name;
    std::function<void(const TestWidget&, ProcessOptions&)> setUp;
    // These lines must be among the output; further lines do not fail the case, so a case lists
    // just what it is about.
    std::vector<std::string> lines;                    // in the plain output ({self}, {home} filled in)
    std::vector<std::pair<const char*, json>> fields;  // in the JSON output, by pointer
  } cases[] = {
      {"a home where nothing ran yet",
       [](const TestWidget&, ProcessOptions&) {},
       {"month cache      none", "month stored     none recorded", "download failed  none recorded",
        "bar              not running", "tray             not running", "card             not running",
        "reminder         off", "autostart card   off", "autostart tray   off"},
       {{"/monthCache/month", nullptr},
        {"/lastStored", nullptr},
        {"/lastFailedDownload", nullptr},
        {"/surfaces/running", json::array()},
        {"/reminder/state", "off"},
        {"/autostart/card/state", "off"}}},
      {"the downloads noted, a reason with controls in it",
       [](const TestWidget& w, ProcessOptions&) {
         // Times are stored in UTC and told eight hours later: 00:00:03Z becomes 08:00:03. In the
         // text the newline in the reason turns into a space and the escape byte is dropped, which
         // leaves "a b[31m"; the JSON keeps the reason unchanged.
         write(
             w.home().path() / "state/VORKWidget/downloads.json",
             R"({"stored":{"month":"2027-01","at":"2027-01-01T00:00:03Z"},)"
             R"("failed":{"month":"2027-02","at":"2027-02-01T00:00:04Z","reason":"cannot download: a\nb\u001b[31m"}})");
       },
       {"month stored     2027-01 at 2027-01-01 08:00:03 Asia/Shanghai",
        "download failed  2027-02 at 2027-02-01 08:00:04 Asia/Shanghai: cannot download: a b[31m"},
       {{"/lastStored/month", "2027-01"},
        {"/lastStored/at", "2027-01-01T00:00:03Z"},
        {"/lastFailedDownload/reason", "cannot download: a\nb\x1b[31m"}}},
      {"a download record that is no record",
       [](const TestWidget& w, ProcessOptions&) { write(w.home().path() / "state/VORKWidget/downloads.json", "[1]"); },
       {"downloads        cannot tell: cannot read {home}/state/VORKWidget/downloads.json: it is no download record"},
       {{"/downloadRecord/reason", "cannot read {home}/state/VORKWidget/downloads.json: it is no download record"}}},
      {"a month in the widget's store",
       [](const TestWidget& w, ProcessOptions&) {
         const fs::path folder = w.home().dataHome() / "group.vork.mirtal.widget";
         // The folder has to exist before the store's file is opened in it, as nothing has run in
         // this home yet.
         fs::create_directories(folder);
         auto store = vork::prefs::Preferences::openFile(folder / "preferences.sqlite");
         // A fatal assertion here leaves only the lambda, not the test. The case would still run
         // status and then fail on its expected lines too.
         ASSERT_TRUE(store && ShiftData::writeMonthCache(*store, "2027-01", "{}"));
       },
       {"month cache      2027-01"},
       {{"/monthCache/month", "2027-01"}}},
      {"a folder where the store should be",
       [](const TestWidget& w, ProcessOptions&) {
         // The last part of the path becomes a folder as well, so something exists under the
         // store's name but is not a file.
         fs::create_directories(w.home().dataHome() / "group.vork.mirtal.widget/preferences.sqlite");
       },
       {"month cache      cannot tell: cannot read {home}/data/group.vork.mirtal.widget/preferences.sqlite: it is "
        "not a regular file"},
       {{"/monthCache/month", nullptr}}},
      {"a bar that runs (this test's process), failed and recovered",
       [](const TestWidget& w, ProcessOptions&) {
         // With this process's own pid and true start ticks the record counts as running. The
         // three UTC times of 22:00, 22:30 and 23:00 on the 4th show as 06:00, 06:30 and 07:00 on
         // the 5th. The bell character in the reason is left out of the text and kept in the JSON.
         write(records(w) / ("surface-bar-" + self()),
               surfaceRecord("bar", self(), selfTicks(),
                             R"(,"lastFailure":{"at":"2027-01-04T22:30:00Z","reason":"cannot download: \u0007late",)"
                             R"("recoveredAt":"2027-01-04T23:00:00Z"})"));
       },
       {"bar              pid {self} since 2027-01-05 06:00:00 Asia/Shanghai",
        "bar failed       pid {self} at 2027-01-05 06:30:00 Asia/Shanghai: cannot download: late",
        "bar recovered    pid {self} at 2027-01-05 07:00:00 Asia/Shanghai", "tray             not running"},
       {{"/surfaces/running/0/surface", "bar"},
        {"/surfaces/running/0/since", "2027-01-04T22:00:00Z"},
        {"/surfaces/running/0/lastFailure/reason", "cannot download: \alate"},
        {"/surfaces/running/0/lastFailure/recoveredAt", "2027-01-04T23:00:00Z"}}},
      {"a record whose process is gone",
       [](const TestWidget& w, ProcessOptions&) {
         // This pid is 2^30, far above the highest that Linux gives out (2^22), so no process can
         // have it and the case does not depend on what else is running.
         write(records(w) / "surface-tray-1073741824", surfaceRecord("tray", "1073741824", "5"));
       },
       {"tray             not running",
        "stale record     tray pid 1073741824 since 2027-01-05 06:00:00 Asia/Shanghai: its process has ended"},
       {{"/surfaces/running", json::array()}, {"/surfaces/stale/0/pid", 1073741824}}},
      {"a record under this pid from a process started at another time",
       [](const TestWidget& w, ProcessOptions&) {
         // The pid is alive but the ticks differ, as when a pid has been given to a new process. A
         // check of the pid alone would call this card running.
         write(records(w) / ("surface-card-" + self()), surfaceRecord("card", self(), "1"));
       },
       {"card             not running", "stale record     card pid {self} …"},
       {{"/surfaces/running", json::array()}, {"/surfaces/stale/0/surface", "card"}}},
      {"a FIFO as a record",
       [](const TestWidget& w, ProcessOptions&) {
         // mkfifo makes no parent folders, so the records folder must be there first.
         fs::create_directories(records(w));
         // Opening a FIFO for reading normally waits until someone writes. No one does here, so
         // status has to notice the file's type without getting stuck. Mode 0600 keeps permissions
         // from being the cause of the error.
         ASSERT_EQ(::mkfifo((records(w) / ("surface-bar-" + self())).c_str(), 0600), 0);
       },
       {"bar              not running",
        "unreadable record cannot read {home}/runtime/VORKWidget/surface-bar-{self}: it is not a regular file"},
       {{"/surfaces/unreadable/0",
         "cannot read {home}/runtime/VORKWidget/surface-bar-{self}: it is not a regular file"}}},
      {"a huge record",
       [](const TestWidget& w, ProcessOptions&) {
         // 1 << 20 is 1048576 bytes, 64 times the limit of 16384. The content is broken JSON too,
         // yet the size is the expected reason, so the limit has to be applied before parsing.
         write(records(w) / ("surface-bar-" + self()), std::string(1 << 20, '{'));
       },
       {"unreadable record cannot read {home}/runtime/VORKWidget/surface-bar-{self}: it is larger than 16384 bytes"},
       {}},
      {"a broken record",
       [](const TestWidget& w, ProcessOptions&) {
         // The text stops after "pid":, as a half-written record would. It is small and a regular
         // file, so only its content can be refused.
         write(records(w) / ("surface-tray-" + self()), R"({"surface":"tray","pid":)");
       },
       {"unreadable record cannot read {home}/runtime/VORKWidget/surface-tray-{self}: it is no surface record"},
       {}},
      {"no runtime folder",
       [](const TestWidget&, ProcessOptions& o) { o.unsetEnv.push_back("XDG_RUNTIME_DIR"); },
       {"surfaces         cannot tell: there is no runtime folder (XDG_RUNTIME_DIR)"},
       {{"/surfaces/folder", nullptr}}},
      {"the reminder's timer and the tray's login entry",
       [](const TestWidget& w, ProcessOptions&) {
         // The crew is expected from the comment line and the time from OnCalendar, where 20:30:00
         // is told as 20:30.
         write(w.home().path() / "config/systemd/user/vork-remind.timer",
               "# crew: 乙班\n[Timer]\nOnCalendar=*-*-* 20:30:00 Asia/Shanghai\n");
         // Only the tray's entry is written, so the card's autostart must still be told as off.
         write(w.home().path() / "config/autostart/vork.mirtal.VORKWidget.Tray.desktop",
               "[Desktop Entry]\nType=Application\nExec=VORKWidget tray\n");
       },
       {"reminder         乙班 at 20:30 Asia/Shanghai", "autostart card   off",
        "autostart tray   on ({home}/config/autostart/vork.mirtal.VORKWidget.Tray.desktop)"},
       {{"/reminder/state", "on"},
        {"/reminder/crew", "乙班"},
        {"/reminder/time", "20:30"},
        {"/autostart/tray/state", "on"}}},
      {"a desktop card's instance file that nobody holds",
       [](const TestWidget& w, ProcessOptions&) { write(records(w) / "desktop-card-x11-:5", self() + "\n"); },
       // The file alone, without its lock, is a card that has ended.
       {"desktop card     not running"},
       {{"/desktopCards", json::array()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round, so no file of one case can change what the next one sees.
    const TestWidget widget;
    ProcessOptions options;
    c.setUp(widget, options);
    const ProcessResult text = status(widget, {}, options);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // Unreadable records and stores are told on stdout; stderr has to stay empty in these cases as
    // well.
    EXPECT_EQ(text.err, "");
    const auto lines = linesOf(text.out);
    for (const auto& wanted : c.lines)
      EXPECT_TRUE(holdsLine(lines, filled(wanted, widget))) << filled(wanted, widget) << "\nin:\n" << text.out;

    const ProcessResult asJson = status(widget, {"--json"}, options);
    EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object. The
    // assertion below then stops the test and prints the output, and the cases after it are not
    // run.
    const json j = json::parse(asJson.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << asJson.out;
    for (const auto& [pointer, value] : c.fields) {
      json expected = value;
      // Placeholders are filled only in values that are themselves strings; arrays, numbers and
      // null are compared as they stand.
      if (expected.is_string()) expected = filled(expected.get<std::string>(), widget);
      // A pointer that leads nowhere yields "(absent)", so a missing member does not pass for one
      // that is expected to be null.
      EXPECT_EQ(j.value(json::json_pointer(pointer), json("(absent)")), expected) << pointer;
    }
  }
}

TEST(Status, TheJsonHoldsEveryMemberWhateverItTells) {
  const TestWidget widget;
  // ordered_json keeps the members in the order they were printed, whereas plain json would sort
  // them by name. The comparison below therefore checks the order too.
  const auto j = nlohmann::ordered_json::parse(status(widget, {"--json"}, {}).out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  const std::vector<std::string> expected = {"site",           "monthCache", "lastStored",   "lastFailedDownload",
                                             "downloadRecord", "surfaces",   "desktopCards", "reminder",
                                             "autostart"};
  EXPECT_EQ(keys, expected);
  // The origin comes from the widget's environment, which points at a local port, so this also
  // shows that the test's source is in use.
  EXPECT_TRUE(j["site"].get<std::string>().starts_with("http://127.0.0.1:")) << "the test's origin";
}

TEST(Status, BadInputIsAUsageErrorAndAnOutputThatTakesNothingAFailure) {
  const TestWidget widget;
  const ProcessResult bad = status(widget, {"--yaml"}, {});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.out, "");
  const ProcessResult help = status(widget, {"--help"}, {});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: VORKWidget status [--json]")) << help.out;

  ProcessOptions options;
  // This run goes through a shell and not through `status`, so the widget's environment has to be
  // handed over here.
  for (auto& e : widget.environment()) options.setEnv.push_back(e);
  // Writes to /dev/full fail as on a full disk. The argument after the script becomes $0, so the
  // host's path needs no quoting inside it, and exec makes the exit code the host's own.
  const ProcessResult full =
      vork::testing::runProcess({"/bin/sh", "-c", "exec \"$0\" status >/dev/full", WIDGET_TEST_HOST}, options);
  EXPECT_EQ(full.exitCode, 1) << full.err;
  EXPECT_TRUE(full.err.starts_with("VORKWidget: cannot write the status")) << full.err;
}

TEST(Status, ADesktopCardIsOneThatHoldsItsDisplaysInstanceFile) {
  const TestWidget widget;
  // This test holds the files as cards do, whoever started them; status runs without a display.
  fs::create_directories(records(widget));
  // Both claims stay in scope until the end of the test, so the files are still held during the
  // two status runs. That is what sets them apart from the table's case of an instance file that
  // nobody holds.
  auto x11 = vork::host::CardClaim::claim(records(widget) / "desktop-card-x11-:5");
  auto wayland = vork::host::CardClaim::claim(records(widget) / "desktop-card-wayland-1");
  // Two things are checked: that claiming worked, and that its result is a claim and not the
  // variant's other outcome.
  ASSERT_TRUE(x11 && std::holds_alternative<vork::host::CardClaim>(*x11));
  ASSERT_TRUE(wayland && std::holds_alternative<vork::host::CardClaim>(*wayland));
  const ProcessResult text = status(widget, {}, {});
  const auto lines = linesOf(text.out);
  EXPECT_TRUE(holdsLine(lines, "desktop card     pid " + self() + " on wayland-1")) << text.out;
  EXPECT_TRUE(holdsLine(lines, "desktop card     pid " + self() + " on x11-:5")) << text.out;
  const json j = json::parse(status(widget, {"--json"}, {}).out);
  // Arrays compare in order, so wayland-1 must come before x11-:5 although it was claimed second.
  // The display is the file name without "desktop-card-".
  EXPECT_EQ(j["desktopCards"], json::parse(R"([{"display":"wayland-1","pid":)" + self() +
                                           R"(},)"
                                           R"({"display":"x11-:5","pid":)" +
                                           self() + "}]"));
}

// `VORKWidget bar`, as a bar starts it, in the widget's home; no proxy for the refused port.
std::vector<std::string> barEnvironment(const TestWidget& widget) {
  std::vector<std::string> env = widget.environment();
  // These come after the widget's own entries, and curl takes an empty value as no proxy. Through
  // a proxy the refused port would give some other error than the one the failure test looks for.
  for (const char* proxy : {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="})
    env.emplace_back(proxy);
  return env;
}

// Asks status itself which bars run and keeps the order it reports, so a caller that compares
// several pids has to sort them.
std::vector<pid_t> runningBars(const TestWidget& widget) {
  const ProcessResult r = status(widget, {"--json"}, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const json j = json::parse(r.out);
  std::vector<pid_t> pids;
  for (const auto& s : j["surfaces"]["running"])
    if (s["surface"] == "bar") pids.push_back(s["pid"].get<pid_t>());
  return pids;
}

TEST(Status, ARunningBarShowsUntilItEnds) {
  const TestWidget widget;
  vork::testing::ChildProcess first({WIDGET_TEST_HOST, "bar", "--format", "plain"}, barEnvironment(widget));
  vork::testing::ChildProcess second({WIDGET_TEST_HOST, "bar", "--format", "plain"}, barEnvironment(widget));
  // Its first line comes after its record is written.
  ASSERT_TRUE(first.nextLine());
  // Both bars must have printed a line before status is asked; otherwise a record might not be
  // there yet.
  ASSERT_TRUE(second.nextLine());
  auto bars = runningBars(widget);
  std::ranges::sort(bars);
  std::vector<pid_t> expected = {first.pid(), second.pid()};
  // Which bar is listed first is not settled by which was started first, so both lists are sorted
  // before they are compared.
  std::ranges::sort(expected);
  EXPECT_EQ(bars, expected) << "one record per bar";
  const ProcessResult text = status(widget, {}, {});
  EXPECT_TRUE(holdsLine(linesOf(text.out), "bar              pid " + std::to_string(first.pid()) + " since …"))
      << text.out;

  // Exit code 0 means the bar handled SIGTERM and ended in the normal way, which gives it the
  // chance to take its record away.
  EXPECT_EQ(first.stop(SIGTERM), 0);
  EXPECT_EQ(runningBars(widget), std::vector<pid_t>{second.pid()});
  EXPECT_EQ(second.stop(SIGTERM), 0);
  EXPECT_TRUE(runningBars(widget).empty());
  // An empty list of running bars would not prove this, since a record left behind would just be
  // listed as stale.
  EXPECT_TRUE(fs::is_empty(records(widget))) << "the records went with their processes";
}

// A bar whose site refuses: the download's reason reaches stderr once, the bar's record and the
// download record, where status reads both.
TEST(Status, ABarsFailedDownloadIsToldWithItsReason) {
  const TestWidget widget;
  // Its stderr in the lines read, so that the test waits on the failure's own line.
  vork::testing::ChildProcess bar({"/bin/sh", "-c", "exec \"$0\" bar --format plain 2>&1", WIDGET_TEST_HOST},
                                  barEnvironment(widget));
  std::optional<std::string> line;
  // The bar's ordinary lines come through the same pipe and are skipped. If the output ends
  // without a message, `line` is left empty and the assertion below reports it.
  while ((line = bar.nextLine()) && !line->starts_with("VORKWidget: ")) {
  }
  ASSERT_TRUE(line) << "no failure said";
  // 7 is curl's code for a connection that could not be made, which is what a refused port gives.
  EXPECT_NE(line->find("curl error 7"), std::string::npos) << *line;

  const ProcessResult r = status(widget, {"--json"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json j = json::parse(r.out);
  // Stops the test unless there is just one running surface, as the next line takes the first
  // entry.
  ASSERT_EQ(j["surfaces"]["running"].size(), 1u) << r.out;
  const json& failure = j["surfaces"]["running"][0]["lastFailure"];
  ASSERT_TRUE(failure.is_object()) << r.out;
  // The record must hold the reason exactly as it was printed, without the program's prefix.
  EXPECT_EQ("VORKWidget: " + failure["reason"].get<std::string>(), *line);
  ASSERT_TRUE(j["lastFailedDownload"].is_object()) << "the answer child notes its own download: " << r.out;
  EXPECT_NE(j["lastFailedDownload"]["reason"].get<std::string>().find("curl error 7"), std::string::npos) << r.out;
  EXPECT_EQ(bar.stop(SIGTERM), 0);
}

// A command whose answer child is ended at its time limit (a site that trickles its month for
// ever) could not note its download: the command notes it, with the child's reason. On a machine
// so loaded that the trickle misses curl's low-speed window, curl ends the transfer first and the
// child notes that itself; a failure is noted either way.
TEST(Status, ACommandsChildWithoutAnAnswerIsAFailedDownload) {
  vork::testing::TricklingSite site;
  const TestWidget widget(site.origin());
  // A timeout of 2 s: the child's answer is had within 4 s, or not at all.
  std::vector<std::string> env = widget.environment();
  env.push_back("VORK_TEST_LUNAR_TIMEOUT=2");  // after the widget's own, which it replaces
  const ProcessResult entry = vork::testing::runProcess({WIDGET_TEST_HOST, "entry"}, {.setEnv = env});
  // A month that cannot be had does not fail the command; the failure shows only in what status
  // tells afterwards.
  ASSERT_EQ(entry.exitCode, 0) << entry.err;
  const ProcessResult r = status(widget, {"--json"}, {});
  const json j = json::parse(r.out);
  ASSERT_TRUE(j["lastFailedDownload"].is_object()) << r.out;
  const std::string reason = j["lastFailedDownload"]["reason"].get<std::string>();
  // Either ending is accepted: the command's own limit of 4 s, or curl's code 28 for a transfer
  // that timed out.
  EXPECT_TRUE(reason.find("no answer within 4 s") != std::string::npos ||
              reason.find("curl error 28") != std::string::npos)
      << reason;
}

}  // namespace
