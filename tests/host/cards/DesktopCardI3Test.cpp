// The desktop card under a tiling window manager: i3 and its bar on a private Xvfb and session bus
// (I3Session), the card started through the widget's test host, read back with an X probe and
// dragged with XTest. i3 keeps nothing below (no _NET_WM_STATE_BELOW in _NET_SUPPORTED) and tiles or
// floats every window it manages above the desktop.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "I3Session.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "XProbe.h"

namespace {

using vork::testing::ButtonAction;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;
using vork::testing::I3Session;
using vork::testing::kNoXWindow;
using vork::testing::XItems;
using vork::testing::XProbe;
using vork::testing::XWindow;

// The small card at scale 1 in the top-right corner of what the bar leaves: 24 pixels in from the
// screen's right edge and from the bar's lower edge.
constexpr std::pair<int, int> kFirstPlace{1280 - 170 - 24, I3Session::kBarHeight + 24};

class DesktopCardInI3 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
    desktop_.emplace();
    probe_.emplace(desktop_->display());
  }

  std::vector<std::string> env() const {
    // The desktop's display and bus, in the widget's own scratch home.
    std::vector<std::string> e = desktop_->environment();
    for (const auto& kv : widget_.environment()) e.push_back(kv);
    return e;
  }

  ChildProcess startCard(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{WIDGET_TEST_HOST, "show", "--desktop", "--family", "small"};
    args.insert(args.end(), more.begin(), more.end());
    return ChildProcess(args, {.setEnv = env(), .unsetEnv = {"WAYLAND_DISPLAY"}, .output = ChildOutput::discarded});
  }

  // The card's window: a child of the root that i3 leaves alone, or one that it manages.
  XWindow cardWindow() const {
    std::optional<XWindow> w;
    EXPECT_TRUE(probe_->waitFor([&] {
      w = probe_->mappedTopLevel("vork.mirtal.VORKWidget");
      if (!w) w = probe_->client("dedu");
      return w.has_value();
    })) << "no card on the display";
    return w.value_or(kNoXWindow);
  }

  ::testing::AssertionResult comesTo(XWindow w, std::pair<int, int> where) const {
    if (probe_->waitFor([&] { return probe_->position(w) == where; }, w)) return ::testing::AssertionSuccess();
    const auto [x, y] = probe_->position(w);
    return ::testing::AssertionFailure() << "at " << x << "," << y;
  }

  // Whether the card stands lower in the screen's stack than the frame i3 keeps `other` in.
  bool below(XWindow card, XWindow other) const {
    const auto stack = probe_->stackingOrder();
    const auto lower = std::find(stack.begin(), stack.end(), probe_->topLevelOf(card));
    const auto upper = std::find(stack.begin(), stack.end(), probe_->topLevelOf(other));
    return lower != stack.end() && upper != stack.end() && lower < upper;
  }

  void i3(const std::string& command) const {
    const auto r = vork::testing::runProcess({"/usr/bin/i3-msg", "-s", desktop_->ipcSocket().string(), command});
    ASSERT_EQ(r.exitCode, 0) << command << ": " << r.err;
  }

  std::optional<I3Session> desktop_;
  vork::testing::TestWidget widget_;
  std::optional<XProbe> probe_;
};

TEST_F(DesktopCardInI3, StaysBelowTiledWindowsOnEveryWorkspaceOutOfTheBarsWayAndTaskLists) {
  const std::optional<XWindow> before = probe_->mapManagedWindow("a window before the card");
  ASSERT_TRUE(before) << "i3 never managed a window of the test's own";
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  const std::optional<XWindow> after = probe_->mapManagedWindow("a window after the card");
  ASSERT_TRUE(after);
  EXPECT_TRUE(probe_->waitFor([&] { return below(w, *before) && below(w, *after); }))
      << "the card stands above a tiled window";
  // Focus moves restack i3's frames; the card stays under them.
  i3("focus left");
  i3("floating enable");
  EXPECT_TRUE(probe_->waitFor([&] { return below(w, *before) && below(w, *after); }))
      << "above a window after i3 restacked";

  EXPECT_TRUE(comesTo(w, kFirstPlace)) << "not in the corner below the bar";
  const auto clients = probe_->property(probe_->root(), "_NET_CLIENT_LIST", XItems::window);
  EXPECT_TRUE(std::find(clients.begin(), clients.end(), w) == clients.end()) << "the card is in i3's task list";

  // On the next workspace the tiled windows go out of sight, and the card stays.
  i3("workspace 2");
  ASSERT_TRUE(probe_->waitFor([&] { return !probe_->viewable(*after); }, *after)) << "i3 never changed workspace";
  EXPECT_TRUE(probe_->viewable(w)) << "the card went with the first workspace";
}

// No window manager moves a surface it does not manage: the card follows the pointer itself, from
// the motion past the threshold to the release, and remembers where it was left.
TEST_F(DesktopCardInI3, ADragMovesItByThePointersMotion) {
  auto card = startCard();
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  ASSERT_TRUE(comesTo(w, kFirstPlace));
  const auto [x, y] = kFirstPlace;
  probe_->pointerTo(x + 20, y + 20);
  probe_->primaryButton(ButtonAction::press);
  probe_->pointerTo(x + 40, y + 40);
  probe_->pointerTo(x - 80, y + 120);
  EXPECT_TRUE(comesTo(w, {x - 100, y + 100})) << "not dragged 100 pixels left and down";
  probe_->primaryButton(ButtonAction::release);
  probe_->pointerTo(100, 600);
  EXPECT_EQ(card.stop(SIGTERM), 0);
  EXPECT_EQ(vork::testing::readFile(widget_.home().path() / "state" / "VORKWidget" / "card-position"),
            std::to_string(x - 100) + "," + std::to_string(y + 100) + "\n");
}

// No window manager keeps a surface it does not manage on the screen: the card does, for a place
// remembered on a larger screen and for a drag past the screen's edge.
TEST_F(DesktopCardInI3, StaysWhollyOnTheScreen) {
  auto card = startCard({"--position", "1200,790"});
  const XWindow w = cardWindow();
  ASSERT_NE(w, kNoXWindow);
  EXPECT_TRUE(comesTo(w, {1280 - 170, 800 - 170})) << "a remembered place off the screen";
  probe_->pointerTo(1200, 700);
  probe_->primaryButton(ButtonAction::press);
  probe_->pointerTo(1100, 600);
  ASSERT_TRUE(comesTo(w, {1010, 530})) << "not dragged";
  probe_->pointerTo(1270, 790);
  probe_->pointerTo(1260, 780);
  EXPECT_TRUE(comesTo(w, {1280 - 170, 800 - 170})) << "dragged off the screen";
  probe_->primaryButton(ButtonAction::release);
}

}  // namespace
