#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "TricklingSite.h"
#include "time/MomentText.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::ProcessOptions;
using vork::testing::ProcessResult;
using vork::testing::runProcess;

ProcessResult widget(std::vector<std::string> args, ProcessOptions options = {}) {
  const vork::testing::TestWidget host;
  return host.run(std::move(args), std::move(options));
}

// A file that cannot be opened gives an empty string and no error, so callers check the exit
// status of the run first.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Width and height from a PNG's IHDR chunk.
std::pair<int, int> pngSize(const std::string& png) {
  // PNG numbers are big-endian. The cast matters where char is signed: the last byte of 170 is
  // 0xAA, which would otherwise count as -86. A file that is too short makes at() throw instead of
  // reading past the end.
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(png.at(at + i));
    return v;
  };
  // The 8-byte signature and the chunk's 4-byte length and 4-byte type come first, so the width
  // starts at byte 16 and the height at byte 20.
  return {be32(16), be32(20)};
}

TEST(WidgetHost, InfoDescribesTheGallery) {
  const auto r = widget({"info", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The whole line is compared, so the order of the keys counts as well as their values.
  EXPECT_EQ(r.out,
            "{\"kind\":\"VORKShiftWidget\",\"displayName\":\"dedu\",\"description\":\"今日班次、日期与农历\","
            "\"families\":[\"systemSmall\",\"systemMedium\"]}\n");
}

TEST(WidgetHost, TimelineHoldsOneEntryAndAReloadHalfAnHourOn) {
  const auto r = widget({"timeline", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j.at("entries").size(), 1u) << r.out;
  const auto& e = j["entries"][0];
  // The entry is printed exactly as `entry --json` prints one.
  EXPECT_NE(r.out.find("{\"entries\":[{\"date\":\""), std::string::npos) << r.out;
  // The lunar label is not in this list: the entry tests expect it to be empty from the same test
  // host.
  for (const char* key : {"week", "solar", "shift"}) EXPECT_FALSE(e.at(key).get<std::string>().empty()) << key;
  const auto date = vork::cal::parseMoment(e.at("date").get<std::string>());
  const auto reload = vork::cal::parseMoment(j.at("reload").get<std::string>());
  // Both are optionals and are dereferenced below, so a date that does not parse has to end the
  // test here.
  ASSERT_TRUE(date && reload) << r.out;
  // The gap is a range because the two times need not come from one reading of the clock: 10:00:00
  // and 10:30:02 pass, while 10:31:00 is already too late.
  EXPECT_GE(*reload - *date, std::chrono::minutes(30));
  EXPECT_LT(*reload - *date, std::chrono::minutes(31));  // the labels took less than a minute
}

TEST(WidgetHost, RenderWritesAPngOfPointsTimesScale) {
  const vork::testing::TempDir scratch;
  const fs::path& dir = scratch.path();
  const struct {
    const char* family;
    const char* scale;
    int width;
    int height;
  } cases[] = {
      {"small", "1", 170, 170},   // the default scale is 1 too
      {"small", "3", 510, 510},   // the largest
      {"medium", "2", 728, 340},  // a README image
  };
  for (const auto& c : cases) {
    // The name is made of family and scale, as in small3.png, so each pair may occur only once in
    // the table.
    const fs::path out = dir / (std::string(c.family) + c.scale + ".png");
    const auto r =
        widget({"render", "--family", c.family, "--scale", c.scale, "--at", "@1646582400", "--output", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(pngSize(readAll(out)), std::make_pair(c.width, c.height)) << c.family << " @" << c.scale;
  }
  // The count covers whatever is in the folder, one file for each case above. A new case has to
  // raise it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no temporary files left";
}

TEST(WidgetHost, PlaceholderSnapshotAndTimelineDrawTheSameCardForOneMoment) {
  const vork::testing::TempDir scratch;
  const fs::path& dir = scratch.path();
  std::vector<std::string> pngs;
  for (const char* request : {"--placeholder", "--snapshot", ""}) {
    // The empty request stands for the timeline's own card and gives card.png.
    const fs::path out = dir / (std::string("card") + request + ".png");
    std::vector<std::string> args{"render", "--family=medium", "--at=2022-03-07T09:00:00+08:00", "--output",
                                  out.string()};
    // An empty string would still reach the program as an argument, so it is left out.
    if (*request) args.push_back(request);
    const auto r = widget(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    pngs.push_back(readAll(out));
  }
  // The files are compared byte for byte, so equal cards must also be encoded equally. The asserts
  // in the loop guarantee that all three are there.
  EXPECT_EQ(pngs[0], pngs[1]);
  EXPECT_EQ(pngs[0], pngs[2]);
}

TEST(WidgetHost, BadInputExitsWithStatusTwoAndOneLine) {
  const vork::testing::TempDir scratch;
  // The render cases that name this path could write to it, so the fault lies elsewhere in their
  // arguments. The check after the table shows that none of them left a card behind.
  const std::string out = (scratch.path() / "card.png").string();
  const vork::testing::UsageCase cases[] = {
      {{"render", "--output", out}, "--family"},                                // no family
      {{"render", "--family", "large", "--output", out}, "large"},              // not ours
      {{"render", "--family", "small"}, "--output"},                            // nowhere to write
      {{"render", "--family", "small", "--scale", "4", "--output", out}, "4"},  // scales 1 to 3
      {{"render", "--family", "small", "--scale", "1.5", "--output", out}, "1.5"},
      {{"render", "--family", "small", "--at", "yesterday", "--output", out}, "yesterday"},
      {{"render", "--family", "small", "--placeholder", "--snapshot", "--output", out}, "--snapshot"},
      {{"render", "--family", "small", "--output"}, "--output"},                   // value missing
      {{"render", "--family", "small", "--output", out, "--colour"}, "--colour"},  // unknown option
      {{"info", "--json=yes"}, "--json"},                                          // a flag takes no value
      {{"timeline", "now"}, "now"},
      {{"show", "--family", "large"}, "large"},
      {{"show", "--position", "40;50"}, "40;50"},
      {{"show", "--output", "HDMI-1"}, "--desktop"},  // only the desktop card chooses its output
      {{"show", "--desktop", "--family", "large"}, "large"},
      {{"draw"}, "draw"},  // unknown command
  };
  vork::testing::expectUsageErrors(vork::testing::TestWidget(), cases);
  EXPECT_FALSE(fs::exists(out));
}

TEST(WidgetHost, RenderIntoAMissingFolderFailsAndSaysWhere) {
  const vork::testing::TempDir scratch;
  // Only the last folder is missing, and render must not create it. The command line itself is
  // well formed, hence status 1 and not 2.
  const fs::path out = scratch.path() / "no-such-folder" / "card.png";
  const auto r = widget({"render", "--family", "small", "--output", out.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
}

// --output names a file to write, and whatever else may stand there is written into or left alone,
// never replaced by a file: a device node (as root, one of the test's own), a FIFO nobody reads, a
// link to the program's stdout as /dev/stdout is (one of the test's own: a writer that replaced
// it would take /dev/stdout from the machine).
TEST(WidgetHost, AnOutputThatIsNoRegularFileIsNeverReplaced) {
  const vork::testing::TempDir scratch;
  const fs::path fifo = scratch.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path stdoutLink = scratch.path() / "stdout";
  fs::create_symlink("/proc/self/fd/1", stdoutLink);
  const std::vector<std::string> render{"render", "--family", "small", "--at", "@1646582400", "--output"};
  const std::vector<std::string> calendar{"calendar", "--from", "2022-03-01", "--to", "2022-03-02", "--output"};
  for (auto args : {render, calendar}) {
    args.push_back(fifo.string());
    const auto r = widget(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.err, "VORKWidget: cannot write " + fifo.string() + ": nobody reads from it\n");
    EXPECT_TRUE(fs::is_fifo(fifo)) << args[0];

    args.back() = stdoutLink.string();
    const auto out = widget(args);
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_TRUE(out.out.starts_with(args[0] == "render" ? "\x89PNG" : "BEGIN:VCALENDAR")) << args[0];
    EXPECT_TRUE(fs::is_symlink(stdoutLink)) << args[0];
  }
  if (::geteuid() == 0) {
    const fs::path null = scratch.path() / "null";
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    for (auto args : {render, calendar}) {
      args.push_back(null.string());
      const auto r = widget(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(fs::is_character_file(fs::symlink_status(null))) << args[0] << " replaced the device";
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), ::geteuid() == 0 ? 3 : 2);
}

// A missing display is no bad input: both cards fail with status 1 and say why in one line.
TEST(WidgetHost, ShowWithoutADisplaySaysSo) {
  ProcessOptions options;
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  // The desktop card's status of its own (3), by which the tray tells the user what to do.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{"show", "--family", "medium"}, 1}, {{"show", "--desktop"}, 3}};
  for (const auto& [args, status] : cases) {
    const auto r = widget(args, options);
    EXPECT_EQ(r.exitCode, status) << args.back();
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// The test host with a lunar source whose timeout interval is `seconds`, no proxy between it and
// the loopback site, and a time limit that only a command that hangs reaches.
ProcessResult widgetOfSite(const vork::testing::TestWidget& host, std::vector<std::string> args, int seconds) {
  ProcessOptions options{
      .unsetEnv = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"},
      .timeLimit = std::chrono::seconds(30)};
  options.setEnv = host.environment();
  options.setEnv.push_back("VORK_TEST_LUNAR_TIMEOUT=" + std::to_string(seconds));
  args.insert(args.begin(), WIDGET_TEST_HOST);
  return runProcess(args, options);
}

const char* const kMarch = R"({"2022-03-07":{"l":"二月初五"}})";

// A site that sends March's document at once: `document`, or the month's true labels.
class MarchSite {
 public:
  explicit MarchSite(std::string document = kMarch)
      : server_([document = std::move(document)](httplib::Server& server, vork::testing::LoopbackServer&) {
          server.Get("/assets/v2/data/lunar/2022-03.json", [document](const httplib::Request&, httplib::Response& res) {
            res.set_content(document, "application/json");
          });
        }) {}
  std::string origin() const { return server_.origin(); }

 private:
  vork::testing::LoopbackServer server_;
};

constexpr const char* kMonday = "2022-03-07T09:00:00+08:00";

// A site that trickles bytes passes every timeout of curl's; each command that asks for a lunar
// label (entry, timeline, render, a reminder) gives up on it after the answer's time limit (two of the source's
// intervals, here a second each) and prints what it prints when the site cannot be reached: the same card, the same
// lines.
TEST(WidgetHost, ATricklingSiteHoldsNoCommandBack) {
  const vork::testing::TempDir scratch;
  const auto card = [&](const std::string& name) { return (scratch.path() / (name + ".png")).string(); };
  vork::testing::TricklingSite site;
  const vork::testing::TestWidget trickled(site.origin());
  const vork::testing::TestWidget unreachable;  // a refused port
  const std::vector<std::vector<std::string>> commands = {
      {"entry", "--at", kMonday, "--json"},
      {"timeline"},  // on the wall clock: its lines are compared without the moments
      {"render", "--family", "small", "--at", kMonday, "--output", "CARD"},
      {"remind", "--crew", "乙班", "--day", "today", "--at", kMonday, "--dry-run"},  // 乙班's own day
  };
  int downloads = 0;
  for (std::vector<std::string> args : commands) {
    const bool render = args[0] == "render";
    if (render) args.back() = card("trickled");
    const auto r = widgetOfSite(trickled, args, 1);
    ASSERT_FALSE(r.timedOut) << args[0] << " waits for the site";
    EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    ++downloads;
    if (render) args.back() = card("unreachable");
    const auto expected = widgetOfSite(unreachable, args, 1);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    if (render) {
      EXPECT_EQ(readAll(card("trickled")), readAll(card("unreachable")));
    } else if (args[0] != "timeline") {
      EXPECT_EQ(r.out, expected.out) << args[0];
    } else {
      // "2022-03-06T16:00:00Z  周一 3-07 乙班": the same labels after the moment.
      const auto labels = [](const std::string& out) {
        return out.substr(out.find(' '), out.find('\n') - out.find(' '));
      };
      EXPECT_EQ(labels(r.out), labels(expected.out)) << r.out;
    }
  }
  EXPECT_TRUE(site.waitForCutOffs(downloads)) << "a download outlived its command";
}

// With a site that answers, the commands show its label, as they always did; a second command of
// the month finds it in the cache.
TEST(WidgetHost, TheSitesLabelComesThroughTheChild) {
  const vork::testing::TempDir scratch;
  std::optional<vork::testing::TestWidget> host;
  {
    const MarchSite site;
    host.emplace(site.origin());
    const auto r = widgetOfSite(*host, {"entry", "--at", kMonday}, 10);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2022-03-07T01:00:00Z  周一 3-07 二月初五 乙班\n");
  }
  const std::string out = (scratch.path() / "card.png").string();
  const auto r = widgetOfSite(*host, {"render", "--family", "small", "--at", kMonday, "--output", out}, 10);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto cached = widgetOfSite(*host, {"entry", "--at", kMonday, "--json"}, 10);
  EXPECT_NE(cached.out.find("\"lunar\":\"二月初五\""), std::string::npos) << cached.out;
}

// A label holding a terminal's escapes, line breaks and markup, as a site's document can: the
// terminal's line, the plain bar line and i3blocks' line are each one line without controls; the
// JSON gives the label exactly.
TEST(WidgetHost, AnOutsideLabelStaysOnItsLineWithoutControls) {
  const MarchSite site(
      R"({"2022-03-07":{"l":"\u001b]0;title\u0007\u001b[2J\r\n冬月\t初八\u007f\u0085\u009b<b>x</b>&amp;"}})");
  const vork::testing::TestWidget host(site.origin());
  const std::string label = "\x1b]0;title\a\x1b[2J\r\n冬月\t初八\x7f\xc2\x85\xc2\x9b<b>x</b>&amp;";
  const std::string shown = "]0;title[2J 冬月 初八 <b>x</b>&amp;";
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"entry", "--at", kMonday}, "2022-03-07T01:00:00Z  周一 3-07 " + shown + " 乙班\n"},
      {{"bar", "--once", "--format", "plain", "--at", kMonday}, "乙班 周一 3-07 " + shown + "\n"},
      {{"bar", "--once", "--format", "i3blocks", "--at", kMonday},
       R"({"full_text":"乙班 周一 3-07 ]0;title[2J 冬月 初八 &lt;b&gt;x&lt;/b&gt;&amp;amp;","short_text":"乙班"})"
       "\n"},
  };
  for (const auto& c : cases) {
    const auto r = widgetOfSite(host, c.args, 10);
    EXPECT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.line) << c.args[0];
  }
  const auto json = widgetOfSite(host, {"entry", "--at", kMonday, "--json"}, 10);
  EXPECT_EQ(json.out.find_first_of("\x1b\a\r\x7f"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("\xc2\x9b"), std::string::npos) << json.out;
  EXPECT_EQ(nlohmann::json::parse(json.out).at("lunar"), label) << json.out;
}

// Each program that starts answer children answers the hidden command with its own lunar source;
// no help text names it.
TEST(WidgetHost, EveryProgramAnswersTheHiddenCommand) {
  const MarchSite site;
  const vork::testing::TestWidget host(site.origin());
  const fs::path folder = fs::path(WIDGET_TEST_HOST).parent_path();
  // 2022-03-07T01:00:00Z
  for (const fs::path& program : {fs::path(WIDGET_TEST_HOST), folder / "VORKWidgetCard", folder / "VORKWidgetShow"}) {
    ProcessOptions options{
        .unsetEnv = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "DISPLAY", "WAYLAND_DISPLAY"}};
    options.setEnv = host.environment();
    const auto r = runProcess({program.string(), "answer-child", "--at-ms", "1646614800000"}, options);
    EXPECT_EQ(r.exitCode, 0) << program << ": " << r.err;
    const auto answer = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << program << ": " << r.out;
    EXPECT_EQ(answer.value("lunar", ""), "二月初五") << program;
    EXPECT_EQ(answer.value("date", 0LL), 1646614800000LL) << program;
  }
  const auto help = widget({"--help"});
  EXPECT_EQ(help.out.find("answer-child"), std::string::npos) << help.out;
}

}  // namespace
