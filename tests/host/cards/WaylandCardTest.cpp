// The desktop card on a Wayland desktop: a headless sway started by the test, the card started
// through the widget's test host, and what sway shows read back (screencopy) and compared with the
// card that `render` draws for the same moment. Where sway 1.7 cannot stand in (fractional scaling,
// a compositor without the desktop layer), a compositor of the test's own records what the card
// commits.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessSway.h"
#include "PngFrame.h"
#include "ScreenCopy.h"
#include "Subprocess.h"
#include "SwayIpc.h"
#include "TempDir.h"
#include "TestCompositor.h"
#include "TestWidget.h"
#include "XProbe.h"
#include "Xvfb.h"
#include "base/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;
using vork::testing::Frame;
using vork::testing::ScreenCopy;
using vork::testing::SwayIpc;
using vork::testing::TestCompositor;
using Commit = TestCompositor::Commit;
using Extent = TestCompositor::Extent;

// Generous: it only has to happen at all, on a loaded machine running suites side by side.
constexpr auto kDeadline = 20s;

// A field of sway's JSON that is a text, or nothing when it is missing or null.
std::string textOf(const json& node, const char* key) {
  const auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Each node of sway's layout tree, depth first.
void eachNode(const json& node, const std::function<void(const json&)>& visit) {
  visit(node);
  for (const char* children : {"nodes", "floating_nodes"})
    if (node.contains(children))
      for (const json& child : node[children]) eachNode(child, visit);
}

// A compositor as GNOME's looks to the card: surfaces and shared memory, no desktop layer.
constexpr TestCompositor::Options kWithoutLayers{.layer = TestCompositor::Layer::none};

TEST(WaylandCard, WithoutADesktopLayerOrXWaylandSaysWhereElseToLookAndExitsWithFour) {
  const TestCompositor compositor(kWithoutLayers);
  const vork::testing::TestWidget widget;
  vork::testing::ProcessOptions options;
  options.setEnv = widget.environment();
  for (const auto& kv : compositor.clientEnvironment()) options.setEnv.push_back(kv);
  options.unsetEnv = {"DISPLAY"};
  const auto r = vork::testing::runProcess({WIDGET_TEST_HOST, "show", "--desktop"}, options);
  EXPECT_EQ(r.exitCode, 4) << r.err;  // the status of its own, by which the tray tells what to do
  EXPECT_NE(r.err.find("no desktop layer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("VORKWidget tray"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("VORKWidget bar"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(WaylandCard, WithoutADesktopLayerTheX11CardShowsThroughXWayland) {
  const TestCompositor compositor(kWithoutLayers);
  const vork::testing::Xvfb x;  // standing in for XWayland
  const vork::testing::TestWidget widget;
  std::vector<std::string> env = widget.environment();
  for (const auto& kv : compositor.clientEnvironment()) env.push_back(kv);
  for (const auto& kv : x.environment()) env.push_back(kv);
  const ChildProcess card({WIDGET_TEST_HOST, "show", "--desktop"},
                          {.setEnv = env, .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"}, .output = ChildOutput::discarded});
  const vork::testing::XProbe probe(x.display());
  EXPECT_TRUE(probe.waitFor([&] { return probe.mappedTopLevel("vork.mirtal.VORKWidget").has_value(); }))
      << "no card on the X display";
}

// A display server that takes the card's connection and never answers: the card waits in its
// first round trip, and SIGTERM must end it there all the same, with status 0.
TEST(WaylandCard, SigtermEndsItWhileItWaitsForACompositorThatNeverAnswers) {
  const vork::testing::TempDir dir;
  const fs::path socketPath = dir.path() / "silent-0";
  const vork::UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening.get(), 1), 0);

  const vork::testing::TestWidget widget;
  std::vector<std::string> env = widget.environment();
  env.push_back("WAYLAND_DISPLAY=" + socketPath.string());
  ChildProcess card(
      {WIDGET_TEST_HOST, "show", "--desktop"},
      {.setEnv = env, .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}, .output = ChildOutput::discarded});
  pollfd waiting{listening.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())), 1)
      << "the card never connected";
  const vork::UniqueFd connection(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(connection);
  EXPECT_EQ(card.stop(SIGTERM), 0);
}

// The card on a compositor of the test's own, with no X display to fall back on.
ChildProcess startCardOn(const TestCompositor& compositor, const vork::testing::TestWidget& widget,
                         const std::string& family) {
  std::vector<std::string> env = widget.environment();
  for (const auto& kv : compositor.clientEnvironment()) env.push_back(kv);
  return ChildProcess(
      {WIDGET_TEST_HOST, "show", "--desktop", "--family", family, "--at", "2026-03-06T12:00:00+08:00"},
      {.setEnv = env, .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}, .output = ChildOutput::discarded});
}

// A compositor that scales by fractions, as KWin 5.27 does (sway 1.7 does not), on an output
// whose whole scale is 2: the card must draw at the preferred scale, not at the whole one.
constexpr TestCompositor::Options kFractional{
    .fractionalScaling = TestCompositor::FractionalScaling::offered, .outputScale = 2, .preferredScale = 150};  // 125 %

TEST(WaylandCard, DrawsAtTheCompositorsFractionalScaleThroughAViewport) {
  // The buffer is the logical size × 1.25, rounded halfway away from zero as the fractional-scale
  // protocol rounds a surface's size (170 × 1.25 = 212.5), shown at buffer scale 1 through a
  // viewport at the logical size.
  const struct {
    const char* family;
    Commit commit;
  } cases[] = {
      {"small", {.buffer = {213, 213}, .bufferScale = 1, .viewport = Extent{170, 170}}},
      {"medium", {.buffer = {455, 213}, .bufferScale = 1, .viewport = Extent{364, 170}}},  // 455 exactly
  };
  for (const auto& c : cases) {
    const TestCompositor compositor(kFractional);
    const vork::testing::TestWidget widget;
    const ChildProcess card = startCardOn(compositor, widget, c.family);
    EXPECT_TRUE(compositor.comesToCommit(c.commit, kDeadline)) << c.family;
  }
}

TEST(WaylandCard, RedrawsWhenThePreferredScaleChanges) {
  TestCompositor compositor(kFractional);
  const vork::testing::TestWidget widget;
  const ChildProcess card = startCardOn(compositor, widget, "small");
  ASSERT_TRUE(
      compositor.comesToCommit({.buffer = {213, 213}, .bufferScale = 1, .viewport = Extent{170, 170}}, kDeadline));
  const struct {
    std::uint32_t scale;  // in 120ths
    Extent buffer;        // of the small card's 170 × 170
  } steps[] = {
      {180, {255, 255}},  // 150 %
      {130, {184, 184}},  // 108.3 %: 184.17 to the nearest, not up to 185
      {210, {298, 298}},  // 175 %: 297.5, halfway away from zero
      {240, {340, 340}},  // 200 %: a whole scale, through the viewport all the same
  };
  for (const auto& step : steps) {
    compositor.setPreferredScale(step.scale);
    EXPECT_TRUE(
        compositor.comesToCommit({.buffer = step.buffer, .bufferScale = 1, .viewport = Extent{170, 170}}, kDeadline))
        << step.scale;
  }
}

TEST(WaylandCard, WithoutFractionalScalingDrawsAtTheOutputsWholeScale) {
  // As sway 1.7: twice the pixels, buffer scale 2, no viewport.
  const TestCompositor compositor({.outputScale = 2});
  const vork::testing::TestWidget widget;
  const ChildProcess card = startCardOn(compositor, widget, "small");
  EXPECT_TRUE(compositor.comesToCommit({.buffer = {340, 340}, .bufferScale = 2, .viewport = std::nullopt}, kDeadline));
}

class WaylandCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vork::testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed";
    sway_ = std::make_unique<vork::testing::HeadlessSway>();
    screen_ = std::make_unique<ScreenCopy>(sway_->socket());
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e = widget_.environment();
    for (const auto& kv : sway_->clientEnvironment()) e.push_back(kv);
    return e;
  }

  ChildProcess startCard(std::vector<std::string> args) const {
    args.insert(args.begin(), WIDGET_TEST_HOST);
    // No X display: the card must find the Wayland desktop alone.
    return ChildProcess(
        args, {.setEnv = env(), .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}, .output = ChildOutput::discarded});
  }

  // The card `render` draws for `moment`.
  Frame rendered(const std::string& moment, int scale = 1) const {
    const fs::path file = dir_.path() / ("card-" + std::to_string(renders_++) + ".png");
    const auto r = widget_.run(
        {"render", "--family", "small", "--at", moment, "--scale", std::to_string(scale), "--output", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return vork::testing::loadPngFrame(file).value_or(Frame{});
  }

  // Whether sway comes to show `card` at (x, y) on `output` (the first output when empty): each
  // frame of the output is read as sway draws it after a change, until one shows the card.
  ::testing::AssertionResult comesToShow(const Frame& card, int x, int y, const std::string& output = {}) const {
    if (screen_->waitFor([&](const Frame& f) { return f.shows(card, x, y); }, output, kDeadline))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not on " << (output.empty() ? "the first output" : output)
                                         << " (last seen " << screen_->last().width << "x" << screen_->last().height
                                         << "):\n"
                                         << sway_->log();
  }

  std::string command(const std::string& commands) const { return SwayIpc(sway_->ipcSocket()).command(commands); }

  vork::testing::TestWidget widget_;
  vork::testing::TempDir dir_;
  mutable int renders_ = 0;
  std::unique_ptr<vork::testing::HeadlessSway> sway_;
  std::unique_ptr<ScreenCopy> screen_;  // goes before sway
};

TEST_F(WaylandCardTest, IsALayerOnTheDesktopAtItsMarginsAndNoWindow) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const Frame card = rendered(noon);
  auto running = startCard({"show", "--desktop", "--position", "40,50", "--at", noon});
  EXPECT_TRUE(comesToShow(card, 40, 50));
  std::vector<std::string> outputs;
  std::vector<std::string> windows;
  eachNode(json::parse(SwayIpc(sway_->ipcSocket()).tree()), [&](const json& node) {
    if (textOf(node, "type") == "output") outputs.push_back(textOf(node, "name"));
    if (const std::string app = textOf(node, "app_id"); !app.empty()) windows.push_back(app);
  });
  EXPECT_NE(std::find(outputs.begin(), outputs.end(), "HEADLESS-1"), outputs.end())
      << ::testing::PrintToString(outputs);
  EXPECT_TRUE(windows.empty()) << "a window in sway's tree: " << ::testing::PrintToString(windows);
  EXPECT_EQ(running.stop(SIGTERM), 0) << "SIGTERM did not end it cleanly";
}

TEST_F(WaylandCardTest, DrawsTheNextCrewAtShanghaiMidnight) {
  // A second before midnight in Shanghai, a Friday, and the Saturday just after it.
  const Frame before = rendered("2026-03-06T23:59:59+08:00");
  const Frame after = rendered("2026-03-07T00:00:01+08:00");
  ASSERT_NE(before.rgb, after.rgb) << "the two days' cards must differ for this test to say anything";
  const auto running = startCard({"show", "--desktop", "--position", "0,0", "--at", "2026-03-06T23:59:59+08:00"});
  EXPECT_TRUE(comesToShow(after, 0, 0));
}

TEST_F(WaylandCardTest, FollowsTheOutputsScale) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const auto running = startCard({"show", "--desktop", "--position", "40,50", "--at", noon});
  ASSERT_TRUE(comesToShow(rendered(noon), 40, 50));
  command("output HEADLESS-1 scale 2");
  // Twice the pixels at twice the margins: the card drawn at scale 2, not magnified.
  EXPECT_TRUE(comesToShow(rendered(noon, 2), 80, 100));
}

TEST_F(WaylandCardTest, MovesToAnotherOutputWhenItsOwnGoes) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const Frame card = rendered(noon);
  command("create_output");  // HEADLESS-2, after the first
  const auto running = startCard({"show", "--desktop", "--position", "10,10", "--at", noon});
  ASSERT_TRUE(comesToShow(card, 10, 10, "HEADLESS-1"));
  command("output HEADLESS-1 disable");
  // sway 1.7 on wlroots 0.15 cannot turn a headless output off (its log: "Unsupported output
  // state fields", "Failed to commit output"), and has no other way to take one away.
  bool gone = true;
  for (const json& o : json::parse(SwayIpc(sway_->ipcSocket()).outputs()))
    if (textOf(o, "name") == "HEADLESS-1") gone = !o.value("active", true);
  if (!gone) GTEST_SKIP() << "this sway cannot take a headless output away";
  EXPECT_TRUE(comesToShow(card, 10, 10, "HEADLESS-2"));
}

// Nothing remembered, nothing given: the top-right corner, 24 pixels in from the output's right
// edge and its top, where desktop widgets sit.
TEST_F(WaylandCardTest, FirstStandsInTheTopRightCornerInsideItsMargins) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const Frame card = rendered(noon);
  const auto running = startCard({"show", "--desktop", "--at", noon});
  EXPECT_TRUE(comesToShow(card, vork::testing::HeadlessSway::kWidth - card.width - 24, 24));
}

TEST_F(WaylandCardTest, EndsWithStatusZeroWhenTheCompositorGoes) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const Frame card = rendered(noon);
  auto running = startCard({"show", "--desktop", "--position", "24,24", "--at", noon});
  ASSERT_TRUE(comesToShow(card, 24, 24));
  sway_.reset();
  const std::optional<int> status = running.exitWithin(kDeadline);
  ASSERT_TRUE(status) << "still running without its compositor";
  EXPECT_EQ(*status, 0);
}

TEST_F(WaylandCardTest, TheLiveCardWindowCarriesItsEntrysAppId) {
  // sway tells of a window only those subscribed before it comes.
  SwayIpc events(sway_->ipcSocket());
  events.subscribe(R"(["window"])");
  const auto running = startCard({"show"});
  std::optional<json> card;
  for (std::optional<std::string> event; !card && (event = events.nextEvent(kDeadline));)
    if (const json e = json::parse(*event); textOf(e["container"], "name") == "dedu") card = e["container"];
  ASSERT_TRUE(card) << "no window titled dedu";
  EXPECT_EQ(textOf(*card, "app_id"), "vork.mirtal.VORKWidget") << card->dump();
}

TEST_F(WaylandCardTest, AnOutputThatIsNotThereIsNamed) {
  vork::testing::ProcessOptions options;
  options.setEnv = env();
  options.unsetEnv = {"DISPLAY"};
  const auto r = vork::testing::runProcess({WIDGET_TEST_HOST, "show", "--desktop", "--output", "HDMI-9"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("HDMI-9"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HEADLESS-1"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
