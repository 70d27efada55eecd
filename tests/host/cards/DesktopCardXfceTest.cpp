// The desktop card under Xfce's window manager: xfwm4 and a panel on a private Xvfb and session bus
// (XfceSession), the card started through the widget's test host, read back with an X probe and
// pressed and dragged with XTest.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "XProbe.h"
#include "XfceSession.h"

namespace {

using vork::testing::ButtonAction;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;
using vork::testing::kNoXWindow;
using vork::testing::XfceSession;
using vork::testing::XItems;
using vork::testing::XProbe;
using vork::testing::XWindow;

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class DesktopCardInXfce : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XfceSession::installed()) GTEST_SKIP() << "Xfce is not installed (scripts/install-deps installs it)";
    desktop_.emplace();
    probe_.emplace(desktop_->display());
  }

  // The small card at (40, 50), below the panel, or at its first place.
  enum class Place { given, first };
  ChildProcess startCard(Place place = Place::given) const {
    std::vector<std::string> env = widget_.environment();
    for (const auto& kv : desktop_->environment()) env.push_back(kv);
    std::vector<std::string> args{WIDGET_TEST_HOST, "show", "--desktop", "--family", "small"};
    if (place == Place::given) args.insert(args.end(), {"--position", "40,50"});
    return ChildProcess(args, {.setEnv = env, .unsetEnv = {"WAYLAND_DISPLAY"}, .output = ChildOutput::discarded});
  }

  // The card's window once xfwm4 manages it, at the place it was asked for.
  XWindow cardWindow(std::pair<int, int> at = {40, 50}) const {
    std::optional<XWindow> w;
    EXPECT_TRUE(probe_->waitFor([&] { return (w = probe_->client("dedu")).has_value(); })) << "no card on the display";
    if (w) {
      EXPECT_TRUE(comesTo(*w, at));
    }
    return w.value_or(kNoXWindow);
  }

  ::testing::AssertionResult comesTo(XWindow w, std::pair<int, int> where) const {
    if (probe_->waitFor([&] { return probe_->position(w) == where; }, w)) return ::testing::AssertionSuccess();
    const auto [x, y] = probe_->position(w);
    return ::testing::AssertionFailure() << "at " << x << "," << y;
  }

  // Nothing tells when xfwm4 has done nothing: the card answers a change of Xft.dpi by resizing
  // itself through the window manager, and once its new size shows, the card and then xfwm4 have
  // handled everything the test did before (the pointer's events among it) in the order it came.
  // Each call goes from one scale to the other.
  ::testing::AssertionResult settled(XWindow w) {
    const auto before = probe_->size(w);
    doubled_ = !doubled_;
    probe_->setResources(doubled_ ? "Xft.dpi:\t192\n" : "Xft.dpi:\t96\n");
    if (probe_->waitFor([&] { return probe_->size(w) != before; }, w)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the card never took its new scale";
  }

  std::optional<XfceSession> desktop_;
  vork::testing::TestWidget widget_;
  std::optional<XProbe> probe_;
  bool doubled_ = false;
};

TEST_F(DesktopCardInXfce, StaysBelowOtherWindowsOnEveryWorkspaceOutOfTaskLists) {
  const std::optional<XWindow> other = probe_->mapManagedWindow("another window", {100, 100});
  ASSERT_TRUE(other) << "xfwm4 never managed a window of the test's own";
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);

  std::vector<std::string> state;
  EXPECT_TRUE(probe_->waitFor(
      [&] {
        state = probe_->atomNames(w, "_NET_WM_STATE");
        return contains(state, "_NET_WM_STATE_BELOW") && contains(state, "_NET_WM_STATE_STICKY");
      },
      w))
      << "not kept below, or not sticky";
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_PAGER"));
  const std::vector<unsigned long> everyDesktop{0xFFFFFFFF};
  EXPECT_TRUE(
      probe_->waitFor([&] { return probe_->property(w, "_NET_WM_DESKTOP", XItems::cardinal) == everyDesktop; }, w))
      << "not on every workspace";

  // Below the window mapped before it: _NET_CLIENT_LIST_STACKING goes from the bottom up.
  const auto below = [&] {
    const auto stack = probe_->property(probe_->root(), "_NET_CLIENT_LIST_STACKING", XItems::window);
    const auto lower = std::find(stack.begin(), stack.end(), w);
    const auto upper = std::find(stack.begin(), stack.end(), *other);
    return lower != stack.end() && upper != stack.end() && lower < upper;
  };
  EXPECT_TRUE(probe_->waitFor(below)) << "the card stands above an ordinary window";

  // On the next workspace the ordinary window goes out of sight, and the card stays.
  probe_->showDesktop(1);
  ASSERT_TRUE(probe_->waitFor([&] { return !probe_->viewable(*other); }, *other)) << "xfwm4 never changed workspace";
  EXPECT_TRUE(probe_->viewable(w)) << "the card went with the first workspace";
}

// A click (press and release together, as a touchpad tap sends them) is no drag: xfwm4 keeps a
// window whose move was asked for on a click glued to the pointer until the next click.
TEST_F(DesktopCardInXfce, ClicksLeaveItWhereItWasAndTheyDoNotGlueItToThePointer) {
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  probe_->pointerTo(60, 70);
  for (int click = 0; click < 3; ++click) {
    probe_->primaryButton(ButtonAction::press);
    probe_->primaryButton(ButtonAction::release);
  }
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(probe_->position(w), std::make_pair(40, 50)) << "moved by the clicks";
  // Glued, the card would go 400 pixels right and 300 down with the pointer.
  probe_->pointerTo(460, 370);
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(probe_->position(w), std::make_pair(40, 50)) << "the card followed the pointer";
}

// A press, and a motion past the drag threshold: xfwm4 moves the card with the pointer from the
// press on, and lets go of it at the release.
TEST_F(DesktopCardInXfce, APressAndAMotionPastTheThresholdMoveItByThatMotion) {
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  probe_->pointerTo(60, 70);
  ASSERT_TRUE(probe_->actUntilGrabbed(w, [&] {
    probe_->primaryButton(ButtonAction::press);
    probe_->pointerTo(80, 90);
  })) << "xfwm4 never took the pointer";
  probe_->pointerTo(160, 170);
  EXPECT_TRUE(comesTo(w, {140, 150})) << "not dragged 100 pixels right and down";
  probe_->primaryButton(ButtonAction::release);
  probe_->pointerTo(460, 370);
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(probe_->position(w), std::make_pair(140, 150)) << "moved after the release";
  EXPECT_EQ(card.stop(SIGTERM), 0);
  EXPECT_EQ(vork::testing::readFile(widget_.home().path() / "state" / "VORKWidget" / "card-position"), "140,150\n");
}

// Nothing remembered, nothing given: the top-right corner of xfwm4's work area, which starts below
// the panel along the top, 24 pixels inside it; away from the desktop's icons along the left.
TEST_F(DesktopCardInXfce, FirstStandsInTheWorkAreasTopRightCornerBelowThePanel) {
  std::vector<unsigned long> area;  // x, y, width, height for each workspace
  ASSERT_TRUE(probe_->waitFor([&] {
    area = probe_->property(probe_->root(), "_NET_WORKAREA", XItems::cardinal);
    return area.size() >= 4 && area[1] >= XfceSession::kPanelHeight;
  })) << "xfwm4 keeps no work area below the panel";
  auto card = startCard(Place::first);
  EXPECT_NE(cardWindow({static_cast<int>(area[0] + area[2]) - 170 - 24, static_cast<int>(area[1]) + 24}), kNoXWindow);
}

// A press, a motion past the threshold and the release, all at once (a touchpad flick, remote
// input): the card goes as far as the pointer went, and nothing follows the pointer afterwards.
// xfwm4, asked for the move once the button is up, would wait for a release that has gone.
TEST_F(DesktopCardInXfce, AOneBurstDragMovesItByItsMotionAndLeavesNothingFollowingThePointer) {
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  probe_->pointerTo(60, 70);
  probe_->primaryButton(ButtonAction::press);
  probe_->pointerTo(160, 170);
  probe_->primaryButton(ButtonAction::release);
  EXPECT_TRUE(comesTo(w, {140, 150})) << "not moved by the burst's 100 pixels";
  probe_->pointerTo(460, 370);
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(probe_->position(w), std::make_pair(140, 150)) << "the card followed the pointer";
  // The next click on it is a click, not the end of a move left hanging.
  probe_->pointerTo(160, 170);
  probe_->primaryButton(ButtonAction::press);
  probe_->primaryButton(ButtonAction::release);
  probe_->pointerTo(300, 300);
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(probe_->position(w), std::make_pair(140, 150));
}

// A press, one 100-pixel jump, and the release a moment later: once xfwm4 has taken the pointer
// for the move, which it does 10 to 100 ms after the jump here (waited for, not slept). xfwm4 starts
// its move where the pointer is when it takes it, past the jump: the card has caught up by then.
TEST_F(DesktopCardInXfce, AJumpAndALateReleaseMoveItByTheJump) {
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  probe_->pointerTo(60, 70);
  ASSERT_TRUE(probe_->actUntilGrabbed(w, [&] {
    probe_->primaryButton(ButtonAction::press);
    probe_->pointerTo(160, 170);
  })) << "xfwm4 never took the pointer";
  probe_->primaryButton(ButtonAction::release);
  EXPECT_TRUE(comesTo(w, {140, 150})) << "not moved by the jump";
  probe_->pointerTo(460, 370);
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(probe_->position(w), std::make_pair(140, 150)) << "moved after the release";
}

// The release as soon as the card asks xfwm4 for the move: it reaches the card, or xfwm4 if it
// has taken the pointer by then. Either way the card ends where the pointer let go, and nothing
// follows the pointer afterwards. Where the release reached the card, xfwm4 may take the pointer
// after it and move the card with the next motion before it reads the card's cancel; the card
// then asks for its place again, and gets it once xfwm4 has let it be: after the motion (the new
// scale shows that xfwm4 has read it), the card comes back, rather than stays with the pointer.
TEST_F(DesktopCardInXfce, AReleaseAsTheMoveIsAskedForEndsIt) {
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  probe_->pointerTo(60, 70);
  ASSERT_TRUE(probe_->nextMoveRequest(w, [&] {
    probe_->primaryButton(ButtonAction::press);
    probe_->pointerTo(160, 170);
  })) << "the card never asked for the move";
  probe_->primaryButton(ButtonAction::release);
  EXPECT_TRUE(comesTo(w, {140, 150})) << "not moved by the drag";
  probe_->pointerTo(460, 370);
  ASSERT_TRUE(settled(w));
  EXPECT_TRUE(comesTo(w, {140, 150})) << "the card followed the pointer";
}

}  // namespace
