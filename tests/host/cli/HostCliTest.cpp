/*
 * Checks what the test host prints and draws: the gallery description, the timeline, PNG cards,
 * and the errors for bad input, an output folder that does not exist and a missing display. Each
 * run is a child process, and its result is judged by exit status, output and error text. Drawn
 * cards go to a temporary folder of the test's own and are read back as raw bytes, either for
 * their size or to be compared with each other. No image library is needed for that.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Subprocess.h"
#include "TempDir.h"
#include "TestWidget.h"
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

// A missing display is no bad input: both cards fail with status 1 and say why in one line.
TEST(WidgetHost, ShowWithoutADisplaySaysSo) {
  ProcessOptions options;
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "--family", "medium"}, std::vector<std::string>{"show", "--desktop"}}) {
    // The options are copied into the call, so the helper's move leaves them intact for the second
    // card.
    const auto r = widget(args, options);
    EXPECT_EQ(r.exitCode, 1) << args.back();
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
