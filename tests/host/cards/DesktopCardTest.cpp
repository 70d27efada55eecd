// The desktop card as a window manager sees it: a private Xvfb display with openbox on it, the
// card started through the widget's test host, and its window read back with an X probe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ProcessTree.h"
#include "TestWidget.h"
#include "TricklingSite.h"
#include "XProbe.h"
#include "Xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vork::testing::ButtonAction;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;
using vork::testing::kNoXWindow;
using vork::testing::XItems;
using vork::testing::XProbe;
using vork::testing::XWindow;

// Generous: it only has to happen at all, on a loaded machine running suites side by side.
constexpr auto kDeadline = 20s;

// What openbox prints, through the command it runs once it has started, when it manages windows.
constexpr const char* kManaging = "openbox manages windows";

// A display with a window manager on it, and the widget's test host in a scratch home.
class DesktopCardTest : public ::testing::Test {
 protected:
  // openbox names itself (_NET_SUPPORTING_WM_CHECK) before it has finished starting, and a request
  // to map a window that comes in between is lost, leaving that window unmanaged for good. The
  // command given with --startup runs once openbox has taken on the windows already there and
  // listens for new ones: its line on openbox's stdout is the moment to start anything.
  DesktopCardTest()
      : wm_({"openbox", "--sm-disable", "--startup", std::string("echo ") + kManaging},
            {.setEnv = env(), .unsetEnv = kNotOurSession, .lookup = vork::ProgramLookup::onPath}),
        probe_(x_.display()) {
    for (std::optional<std::string> line; (line = wm_.nextLine(kDeadline));)
      if (*line == kManaging) return;
    throw std::runtime_error("openbox did not start");
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e = widget_.environment();
    for (const auto& kv : x_.environment()) e.push_back(kv);
    return e;
  }

  ChildProcess startCard(std::vector<std::string> args) const {
    args.insert(args.begin(), WIDGET_TEST_HOST);
    return ChildProcess(args, {.setEnv = env(), .unsetEnv = kNotOurSession, .output = ChildOutput::discarded});
  }

  // The card's window, once the window manager manages it.
  XWindow cardWindow() const {
    std::optional<XWindow> w;
    EXPECT_TRUE(probe_.waitFor([&] { return (w = probe_.client("dedu")).has_value(); })) << "no card on the display";
    return w.value_or(kNoXWindow);
  }

  // Whether the window comes to stand at `where`; where it stands instead when it does not.
  ::testing::AssertionResult comesTo(XWindow w, std::pair<int, int> where) const {
    if (probe_.waitFor([&] { return probe_.position(w) == where; }, w)) return ::testing::AssertionSuccess();
    const auto [x, y] = probe_.position(w);
    return ::testing::AssertionFailure() << "at " << x << "," << y;
  }

  fs::path positionFile() const { return widget_.home().path() / "state" / "VORKWidget" / "card-position"; }

  // Nothing may reach the test's own session: no D-Bus, no Wayland compositor.
  static inline const std::vector<std::string> kNotOurSession{"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"};

  vork::testing::Xvfb x_;
  vork::testing::TestWidget widget_;
  ChildProcess wm_;
  XProbe probe_;
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(DesktopCardTest, IsAnUndecoratedCardBelowOtherWindowsOnEveryWorkspace) {
  auto card = startCard({"show", "--family", "small", "--desktop", "--position", "40,50"});
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);

  EXPECT_EQ(probe_.atomNames(w, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
  std::vector<std::string> state;
  EXPECT_TRUE(probe_.waitFor(
      [&] {
        state = probe_.atomNames(w, "_NET_WM_STATE");
        return contains(state, "_NET_WM_STATE_BELOW");
      },
      w))
      << "not kept below";
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_PAGER"));
  // openbox keeps a window on every workspace through _NET_WM_DESKTOP alone and has no STICKY;
  // a window manager that does have it must have been asked for it.
  if (contains(probe_.atomNames(probe_.root(), "_NET_SUPPORTED"), "_NET_WM_STATE_STICKY")) {
    EXPECT_TRUE(contains(state, "_NET_WM_STATE_STICKY"));
  }
  // The card asks for these after it maps; the window manager answers in its own time.
  const std::vector<unsigned long> everyDesktop{0xFFFFFFFF};
  EXPECT_TRUE(
      probe_.waitFor([&] { return probe_.property(w, "_NET_WM_DESKTOP", XItems::cardinal) == everyDesktop; }, w))
      << "not on every workspace";
  // No frame: left, right, top, bottom.
  const std::vector<unsigned long> noFrame{0, 0, 0, 0};
  EXPECT_TRUE(probe_.waitFor([&] { return probe_.property(w, "_NET_FRAME_EXTENTS", XItems::cardinal) == noFrame; }, w))
      << "framed";
  EXPECT_TRUE(comesTo(w, {40, 50}));
  // The desktop entry's id, so that the desktop finds the card's entry and icon.
  EXPECT_EQ(probe_.windowClass(w),
            std::make_pair(std::string("vork.mirtal.VORKWidget"), std::string("vork.mirtal.VORKWidget")));
}

TEST_F(DesktopCardTest, TheLiveCardWindowCarriesItsEntrysClass) {
  auto card = startCard({"show"});
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  // Both halves: GTK would otherwise capitalise the class, which StartupWMClass compares with.
  EXPECT_EQ(probe_.windowClass(w),
            std::make_pair(std::string("vork.mirtal.VORKWidget"), std::string("vork.mirtal.VORKWidget")));
}

TEST_F(DesktopCardTest, ThePrimaryButtonDragsItThroughTheWindowManager) {
  auto card = startCard({"show", "--desktop", "--position", "40,50"});
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  ASSERT_TRUE(comesTo(w, {40, 50}));
  probe_.pointerTo(60, 70);
  // A motion moves the window only once the window manager has taken the pointer, at the card's
  // request once the pointer has gone past the drag threshold.
  ASSERT_TRUE(probe_.actUntilGrabbed(w, [&] {
    probe_.primaryButton(ButtonAction::press);
    probe_.pointerTo(80, 90);
  })) << "the window manager never took the pointer";
  probe_.pointerTo(160, 170);
  EXPECT_TRUE(comesTo(w, {140, 150})) << "not dragged 100 pixels right and down";
  probe_.primaryButton(ButtonAction::release);
  EXPECT_EQ(card.stop(SIGTERM), 0);
  std::ifstream in(positionFile());
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), "140,150\n");
}

// Nothing remembered, nothing given: the top-right corner of openbox's work area (the whole
// screen, without a panel), 24 pixels inside it; at twice the scale, twice the margin.
TEST_F(DesktopCardTest, FirstStandsInTheWorkAreasTopRightCornerInsideItsMargin) {
  const struct {
    const char* dpi;
    std::pair<int, int> place;
  } cases[] = {
      {"Xft.dpi:\t96\n", {1280 - 170 - 24, 24}},
      {"Xft.dpi:\t192\n", {1280 - 340 - 48, 48}},
  };
  for (const auto& c : cases) {
    probe_.setResources(c.dpi);
    auto card = startCard({"show", "--desktop", "--family", "small"});
    const XWindow w = cardWindow();
    ASSERT_NE(w, kNoXWindow);
    EXPECT_TRUE(comesTo(w, c.place)) << c.dpi;
    EXPECT_EQ(card.stop(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(positionFile())) << "a place nobody chose is not remembered";
    // The next case's card must not be mistaken for this one's.
    ASSERT_TRUE(probe_.waitFor([&] { return !probe_.client("dedu").has_value(); }));
  }
}

TEST_F(DesktopCardTest, TheLiveCardFirstStandsInTheTopRightCornerToo) {
  auto card = startCard({"show", "--family", "small"});
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  EXPECT_TRUE(comesTo(w, {1280 - static_cast<int>(probe_.size(w).first) - 24, 24}));
  EXPECT_EQ(card.stop(SIGTERM), 0);
  EXPECT_FALSE(fs::exists(positionFile())) << "a place nobody chose is not remembered";
}

TEST_F(DesktopCardTest, TakesItsScaleFromXftDpi) {
  probe_.setResources("Xft.dpi:\t96\n");
  auto card = startCard({"show", "--desktop", "--family", "small"});
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  EXPECT_EQ(probe_.size(w), std::make_pair(170u, 170u));
  // A desktop that doubles its scale while the card runs: the card follows, at twice the pixels.
  probe_.setResources("Xcursor.size:\t48\nXft.dpi:\t192\n");
  std::pair<unsigned, unsigned> size;
  EXPECT_TRUE(probe_.waitFor([&] { return (size = probe_.size(w)) == std::make_pair(340u, 340u); }, w))
      << size.first << "x" << size.second;
}

TEST_F(DesktopCardTest, ComesBackWhereItWasLeft) {
  {
    auto card = startCard({"show", "--desktop", "--position", "40,50"});
    const XWindow w = cardWindow();
    ASSERT_NE(w, kNoXWindow);
    ASSERT_TRUE(comesTo(w, {40, 50}));
    probe_.move(w, 300, 200);
    ASSERT_TRUE(comesTo(w, {300, 200}));
    EXPECT_EQ(card.stop(SIGTERM), 0) << "SIGTERM did not close it cleanly";
  }
  std::ifstream in(positionFile());
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), "300,200\n");

  auto card = startCard({"show", "--desktop"});
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  EXPECT_TRUE(comesTo(w, {300, 200}));
}

// A FIFO where the card keeps its place is no place: the card starts where it would without one,
// and says why in one line (opening it to read would wait for a writer for ever).
TEST_F(DesktopCardTest, APositionFileThatIsNoFileIsIgnoredInOneLine) {
  fs::create_directories(positionFile().parent_path());
  ASSERT_EQ(::mkfifo(positionFile().c_str(), 0600), 0);
  ChildProcess card({WIDGET_TEST_HOST, "show", "--desktop"}, {.setEnv = env(),
                                                              .unsetEnv = kNotOurSession,
                                                              .output = ChildOutput::discarded,
                                                              .errors = vork::testing::ChildErrors::kept});
  ASSERT_NE(cardWindow(), kNoXWindow) << card.errors();
  EXPECT_EQ(card.stop(SIGTERM), 0);
  // The first line is the place's; what follows, if anything, is the card's log of its download
  // from this test's site, which refuses.
  const std::string said = card.errors();
  const std::string line = "VORKWidget: cannot read " + positionFile().string() +
                           ": it is not a regular file; the card starts at its first place\n";
  EXPECT_EQ(said.substr(0, line.size()), line) << said;
  EXPECT_EQ(said.find(positionFile().string(), line.size()), std::string::npos) << said;
  EXPECT_TRUE(fs::is_fifo(positionFile()));
}

// The card's answer comes from VORKWidgetCard started afresh with its hidden command, never from a
// fork of a process whose font thread runs. A site that trickles bytes loses that download after
// the answer's time limit (two of the source's intervals, here a second each); the card goes on.
TEST_F(DesktopCardTest, ItsAnswerChildIsTheProgramAfreshAndATricklingSiteCannotHoldIt) {
  vork::testing::TricklingSite site;
  std::vector<std::string> e = env();
  for (const char* kv : {"http_proxy=", "HTTP_PROXY=", "all_proxy=", "ALL_PROXY=", "VORK_TEST_LUNAR_TIMEOUT=1"})
    e.emplace_back(kv);
  e.push_back("VORK_TEST_LUNAR_ORIGIN=" + site.origin());
  ChildProcess card({WIDGET_TEST_HOST, "show", "--desktop", "--family", "small"},
                    {.setEnv = e, .unsetEnv = kNotOurSession, .output = ChildOutput::discarded});
  ASSERT_NE(cardWindow(), kNoXWindow);
  ASSERT_TRUE(site.waitForRequests(1)) << "the card asks for the month";
  const auto children = vork::testing::childrenOf(card.pid());
  ASSERT_EQ(children.size(), 1u) << "the child that downloads";
  EXPECT_NE(children[0].commandLine.find(" answer-child --clock-offset-ms "), std::string::npos)
      << children[0].commandLine;
  // Spawned, not forked: the leanest program of the widget, the bar's, beside the card's.
  EXPECT_EQ(children[0].program, fs::canonical(fs::path(WIDGET_TEST_HOST).parent_path() / "VORKWidgetBar"));
  EXPECT_TRUE(site.waitForCutOffs(1)) << "the download outlived the time limit";
  EXPECT_FALSE(card.exitWithin(0ms).has_value()) << "the card goes on";
}

TEST(DesktopCard, BadOptionsExitWithStatusTwoAndOneLine) {
  const vork::testing::TestWidget widget;
  const vork::testing::UsageCase cases[] = {
      {{"show", "--position", "40"}, "40"},                   // no y
      {{"show", "--position", "a,50"}, "a,50"},               // not a number
      {{"show", "--position=-5,50"}, "-5,50"},                // off the screen
      {{"show", "--position", "40,50,60"}, "40,50,60"},       // three coordinates
      {{"show", "--position", "40000,50"}, "40000,50"},       // beyond X11's coordinates
      {{"show", "--desktop=yes"}, "--desktop"},               // a flag takes no value
      {{"show", "--family", "large", "--desktop"}, "large"},  // still checked beside --desktop
  };
  // No display: the arguments are checked before any is looked for.
  vork::testing::expectUsageErrors(widget, cases,
                                   {.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}});
}

// The desktop card at 40,50 on a display without a window manager.
ChildProcess cardAt4050OnBareDisplay(const vork::testing::Xvfb& x, const vork::testing::TestWidget& widget) {
  std::vector<std::string> env = widget.environment();
  for (const auto& kv : x.environment()) env.push_back(kv);
  return ChildProcess(
      {WIDGET_TEST_HOST, "show", "--desktop", "--position", "40,50"},
      {.setEnv = env, .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"}, .output = ChildOutput::discarded});
}

// A click (press and release together, as a touchpad tap sends them) is no drag, nor is a press
// that moves no further than the drag threshold: only the motion past it moves the card, which
// catches up with the pointer itself and then asks the window manager to move it on from where the
// pointer is. xfwm4 keeps a window whose move was asked for on a click glued to the pointer. On a display without a
// window manager, so that the pointer's events reach the card as XTest makes them: openbox holds each press on a window
// until it has focused it, and what comes meanwhile reaches the window later, reordered.
TEST(DesktopCardClick, OnlyAMotionPastTheThresholdAsksForAMove) {
  const vork::testing::Xvfb x;
  const vork::testing::TestWidget widget;
  ChildProcess card = cardAt4050OnBareDisplay(x, widget);
  const XProbe probe(x.display());
  std::optional<XWindow> w;
  ASSERT_TRUE(probe.waitFor([&] { return (w = probe.mappedTopLevel("vork.mirtal.VORKWidget")).has_value(); }))
      << "no card on the display";
  ASSERT_EQ(probe.position(*w), std::make_pair(40, 50));
  probe.pointerTo(60, 70);
  const auto from = probe.nextMoveRequest(*w, [&] {
    probe.primaryButton(ButtonAction::press);  // the click
    probe.primaryButton(ButtonAction::release);
    probe.pointerTo(64, 74);
    probe.primaryButton(ButtonAction::press);  // the drag
    probe.pointerTo(72, 66);                   // 8 pixels away each way: still within the threshold
    probe.pointerTo(73, 74);                   // past it
  });
  ASSERT_TRUE(from) << "no move asked for";
  EXPECT_EQ(from->direction, 8) << "not a move";
  EXPECT_EQ(std::make_pair(from->x, from->y), std::make_pair(73, 74))
      << "the first request was not the drag's, from its motion";
  // Nine pixels right, as the pointer went since the press.
  EXPECT_EQ(probe.position(*w), std::make_pair(49, 50));
  // No window manager took the move up, and the release reaches the card: the move asked for is
  // cancelled, lest a manager that takes it up late wait for a release that has gone.
  const auto cancel = probe.nextMoveRequest(*w, [&] { probe.primaryButton(ButtonAction::release); });
  ASSERT_TRUE(cancel) << "the move was never cancelled";
  EXPECT_EQ(cancel->direction, 11);
  EXPECT_EQ(probe.position(*w), std::make_pair(49, 50));
  EXPECT_EQ(card.stop(SIGTERM), 0);
}

// A window manager that names itself without _NET_WM_STATE_BELOW among what it supports, as i3
// does, once the card runs (a session whose autostart came first): the card comes again as a
// surface that no manager takes, and keeps itself below a window sent to the bottom of the stack.
// The manager is the test's own properties on a display without one.
TEST(DesktopCardStacking, UnderAManagerThatKeepsNothingBelowItKeepsItselfAtTheBottom) {
  const vork::testing::Xvfb x;
  const vork::testing::TestWidget widget;
  ChildProcess card = cardAt4050OnBareDisplay(x, widget);
  const XProbe probe(x.display());
  const auto cardNow = [&] { return probe.mappedTopLevel("vork.mirtal.VORKWidget").value_or(kNoXWindow); };
  XWindow first = kNoXWindow;
  ASSERT_TRUE(probe.waitFor([&] { return (first = cardNow()) != kNoXWindow; })) << "no card on the display";

  const XWindow other = probe.mapPlainWindow({0, 0});
  probe.setAtoms(probe.root(), "_NET_SUPPORTED",
                 {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE", "_NET_WM_STATE_STICKY"});
  probe.setWindows(probe.root(), "_NET_SUPPORTING_WM_CHECK", {other});
  ASSERT_TRUE(probe.waitFor([&] {
    const XWindow now = cardNow();
    return now != kNoXWindow && now != first;
  })) << "the card never came again";

  probe.lower(other);
  const auto below = [&] {
    const auto stack = probe.stackingOrder();
    const auto lower = std::find(stack.begin(), stack.end(), cardNow());
    const auto upper = std::find(stack.begin(), stack.end(), other);
    return lower != stack.end() && upper != stack.end() && lower < upper;
  };
  EXPECT_TRUE(probe.waitFor(below)) << "the card stays above a window sent to the bottom";
  EXPECT_EQ(probe.position(cardNow()), std::make_pair(40, 50)) << "not where it stood";
  EXPECT_EQ(card.stop(SIGTERM), 0);
}

}  // namespace
