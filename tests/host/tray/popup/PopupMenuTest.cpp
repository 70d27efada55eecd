// The popup menu as the tray opens it: the installed program's child on an Xvfb, driven by XTest
// as a user's pointer and keys drive it, its drawing read back from the root window.
#include "host/tray/popup/PopupMenu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "I3Session.h"
#include "MainLoopWait.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "XProbe.h"
#include "XScreen.h"
#include "Xvfb.h"
#include "host/tray/popup/PopupDocument.h"
#include "host/tray/popup/PopupLayout.h"
#include "host/tray/popup/PopupWindow.h"

namespace {

using namespace std::chrono_literals;
using namespace vork::host;
using vork::testing::ButtonAction;
using vork::testing::Frame;
using vork::testing::XProbe;
using vork::testing::XScreen;
using vork::testing::XWindow;
using M = PopupMetrics;

constexpr int kScreenWidth = 1280;  // the test display's (Xvfb.h)
constexpr int kScreenHeight = 800;

// The tray's menu as an XEmbed icon's right click shows it.
std::vector<PopupItem> trayItems() {
  return {{.id = "crews", .label = "我的班组", .kind = PopupKind::heading},
          {.id = "jia", .label = "甲班", .kind = PopupKind::radio, .checked = true},
          {.id = "yi", .label = "乙班", .kind = PopupKind::radio},
          {.id = "-", .kind = PopupKind::separator},
          {.id = "card", .label = "桌面卡片", .kind = PopupKind::check, .checked = true},
          {.id = "later", .label = "稍后", .enabled = false},
          {.id = "quit", .label = "退出"}};
}

// What the popup told the tray.
struct Told {
  bool done = false;
  std::optional<std::string> chosen;
  std::vector<std::string> failures;
};

class PopupMenuTest : public ::testing::Test {
 protected:
  PopupMenuTest() { xvfb_.applyToThisProcess(); }

  std::unique_ptr<PopupMenu> open(int x, int y, std::vector<PopupItem> items = trayItems()) {
    auto popup = PopupMenu::open(
        VORK_WIDGET_PROGRAM, std::move(items), x, y,
        [this](std::optional<std::string> chosen) {
          told_.done = true;
          told_.chosen = std::move(chosen);
        },
        [this](const vork::Error& e) { told_.failures.push_back(e.message()); });
    EXPECT_TRUE(popup) << popup.error().message();
    return popup ? std::move(*popup) : nullptr;
  }

  // The popup's window once it shows; its pointer and keyboard are grabbed by then.
  XWindow shown() {
    std::optional<XWindow> window;
    EXPECT_TRUE(probe_.waitFor([&] { return (window = probe_.mappedTopLevel(kPopupWindowClass)).has_value(); }))
        << "no popup was mapped";
    return window.value_or(0);
  }

  // The middle of a row's label, on the root window.
  std::pair<int, int> rowMiddle(XWindow popup, int row) const {
    const auto [x, y] = probe_.position(popup);
    return {x + M::kPad + M::kMarkWidth + 10, y + M::kPad + row * M::kRowHeight + M::kRowHeight / 2};
  }

  void click(std::pair<int, int> at) const {
    probe_.pointerTo(at.first, at.second);
    probe_.primaryButton(ButtonAction::press);
    probe_.primaryButton(ButtonAction::release);
  }

  bool toldWithin(std::chrono::milliseconds limit = 20s) {
    return vork::testing::runMainLoopUntil([&] { return told_.done; }, limit, "the popup's outcome");
  }

  vork::testing::Xvfb xvfb_;
  XProbe probe_{xvfb_.display()};
  Told told_;
};

TEST_F(PopupMenuTest, ItOpensBesideThePointAndInsideTheScreenNearItsEdge) {
  const struct {
    int x, y;
    const char* where;
  } cases[] = {
      {200, 150, "in the middle: right of and below the point"},
      {kScreenWidth - 10, kScreenHeight - 5, "in the corner, as from a panel at the bottom: left of and above it"},
  };
  for (const auto& c : cases) {
    told_ = {};
    const auto popup = open(c.x, c.y);
    const XWindow window = shown();
    const auto [x, y] = probe_.position(window);
    const auto [width, height] = probe_.size(window);
    const PopupBox want =
        placePopup(c.x, c.y, static_cast<int>(width), static_cast<int>(height), {0, 0, kScreenWidth, kScreenHeight});
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(want.x, want.y)) << c.where;
    EXPECT_TRUE(x >= 0 && y >= 0 && x + static_cast<int>(width) <= kScreenWidth &&
                y + static_cast<int>(height) <= kScreenHeight)
        << c.where << ": " << x << "," << y << " " << width << "x" << height;
    probe_.key("Escape");
    ASSERT_TRUE(toldWithin()) << c.where;
    EXPECT_EQ(told_.chosen, std::nullopt) << c.where;
  }
}

TEST_F(PopupMenuTest, ItKeepsOffThePanelsItWasOpenedFrom) {
  // A panel of 28 pixels along the top and one along the bottom, as a window manager tells them.
  constexpr int kPanel = 28;
  probe_.setRootCardinals("_NET_WORKAREA", {0, kPanel, kScreenWidth, kScreenHeight - 2 * kPanel});
  const struct {
    int x, y;
    const char* where;
  } cases[] = {
      {kScreenWidth - 10, 10, "from the top panel's tray: below the panel"},
      {100, kScreenHeight - 10, "from the bottom panel's: above it"},
  };
  for (const auto& c : cases) {
    told_ = {};
    const auto popup = open(c.x, c.y);
    const XWindow window = shown();
    const auto [x, y] = probe_.position(window);
    const auto [width, height] = probe_.size(window);
    EXPECT_EQ(std::make_pair(x, y),
              (std::make_pair(c.x < 200 ? c.x : c.x - static_cast<int>(width),
                              c.y < 200 ? kPanel : kScreenHeight - kPanel - static_cast<int>(height))))
        << c.where;
    probe_.key("Escape");
    ASSERT_TRUE(toldWithin()) << c.where;
  }
}

TEST_F(PopupMenuTest, ItIsDrawnAtTheDesktopsScale) {
  std::pair<unsigned, unsigned> sizes[2];
  for (const int scale : {1, 2}) {
    // As a desktop's settings daemon says it: 96 dpi is 1.
    probe_.setResources("Xft.dpi:\t" + std::to_string(96 * scale) + "\n");
    told_ = {};
    const auto popup = open(300, 200);
    sizes[scale - 1] = probe_.size(shown());
    probe_.key("Escape");
    ASSERT_TRUE(toldWithin());
  }
  // Every length doubles, the labels' too: these are short enough for the least width.
  EXPECT_EQ(sizes[1].first, 2 * sizes[0].first);
  EXPECT_EQ(sizes[1].second, 2 * sizes[0].second);
  EXPECT_EQ(sizes[0].first, static_cast<unsigned>(M::kMinWidth));
}

TEST_F(PopupMenuTest, AClickOnAnItemGivesItsId) {
  const auto popup = open(300, 200);
  click(rowMiddle(shown(), 2));
  ASSERT_TRUE(toldWithin());
  EXPECT_EQ(told_.chosen, std::optional<std::string>("yi"));
  EXPECT_TRUE(told_.failures.empty()) << told_.failures.front();
}

TEST_F(PopupMenuTest, AHeadingOrADisabledItemIsNotChosenAndKeysChoose) {
  const auto popup = open(300, 200);
  const XWindow window = shown();
  click(rowMiddle(window, 0));  // the heading
  // The disabled one, below the separator: the rows above it are 4 of 28 and one of 9 pixels.
  const auto [x, y] = rowMiddle(window, 5);
  click({x, y - M::kRowHeight + M::kSeparatorHeight});
  // Still open: the keys that follow reach it, Down lands on the first that can be chosen.
  probe_.key("Down");
  probe_.key("Down");
  probe_.key("Return");
  ASSERT_TRUE(toldWithin());
  EXPECT_EQ(told_.chosen, std::optional<std::string>("yi"));
}

TEST_F(PopupMenuTest, AClickOutsideOrEscapeGivesNothing) {
  const struct {
    const char* how;
    std::function<void()> dismiss;
  } cases[] = {
      {"a click outside",
       [this] {
         click({50, 50});
       }},
      {"Escape", [this] { probe_.key("Escape"); }},
  };
  for (const auto& c : cases) {
    told_ = {};
    const auto popup = open(300, 200);
    shown();
    c.dismiss();
    ASSERT_TRUE(toldWithin()) << c.how;
    EXPECT_EQ(told_.chosen, std::nullopt) << c.how;
    EXPECT_TRUE(told_.failures.empty()) << c.how << ": " << told_.failures.front();
  }
}

// Pixels of the card's gold (#FFD54A, each channel within a few steps) in a box of the screen.
int goldIn(const Frame& f, int left, int top, int width, int height) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(top + height, f.height); ++y)
    for (int x = std::max(left, 0); x < std::min(left + width, f.width); ++x) {
      const std::uint32_t p = f.at(x, y);
      const auto near = [](std::uint32_t got, std::uint32_t want) {
        return (got > want ? got - want : want - got) <= 8;
      };
      if (near(p >> 16 & 0xff, 0xff) && near(p >> 8 & 0xff, 0xd5) && near(p & 0xff, 0x4a)) ++count;
    }
  return count;
}

TEST_F(PopupMenuTest, EveryCheckedItemShowsItsMarkWhateverItsKind) {
  const auto popup = open(300, 200);
  const auto [x, y] = probe_.position(shown());
  const auto markOf = [&, x = x, y = y](const Frame& f, int top) {
    return goldIn(f, x + M::kPad, y + M::kPad + top, M::kMarkWidth, M::kRowHeight);
  };
  const int checkTop = 3 * M::kRowHeight + M::kSeparatorHeight;  // 桌面卡片, below the separator
  XScreen screen(xvfb_.display());
  // The ✓ is some twenty pixels of solid gold; an unchecked row has none.
  const auto marked = [&](const Frame& f) {
    return markOf(f, M::kRowHeight) >= 12 && markOf(f, checkTop) >= 12 && markOf(f, 2 * M::kRowHeight) == 0;
  };
  EXPECT_TRUE(screen.waitFor(marked)) << "the radio's mark: " << markOf(screen.last(), M::kRowHeight)
                                      << ", the check's: " << markOf(screen.last(), checkTop)
                                      << ", the unchecked radio's: " << markOf(screen.last(), 2 * M::kRowHeight);
}

TEST_F(PopupMenuTest, TheRowUnderThePointerIsLit) {
  const auto popup = open(300, 200);
  const XWindow window = shown();
  const auto [x, y] = probe_.position(window);
  const auto at = rowMiddle(window, 2);
  probe_.pointerTo(at.first, at.second);
  // The lit row's ground (#2E3352) at its right end, where no label reaches; the others' stays dark.
  const auto [width, height] = probe_.size(window);
  const int right = x + static_cast<int>(width) - M::kPad - 2;
  XScreen screen(xvfb_.display());
  EXPECT_TRUE(screen.waitFor([&, y = y](const Frame& f) {
    return f.at(right, at.second) == 0x2e3352 && f.at(right, at.second - M::kRowHeight) == 0x16182a;
  })) << std::hex
      << "the row under the pointer: " << screen.last().at(right, at.second)
      << ", the one above it: " << screen.last().at(right, at.second - M::kRowHeight) << " (popup at " << std::dec << x
      << "," << y << ", " << height << " high)";
}

// One popup holds the pointer and the keyboard: another cannot have them, and says so, after a
// while of asking (a tray's own grab during a click ends by itself).
TEST_F(PopupMenuTest, APopupThatCannotGrabSaysWhy) {
  const auto first = open(300, 200);
  shown();
  const auto second = open(600, 400);
  ASSERT_TRUE(toldWithin());
  EXPECT_EQ(told_.chosen, std::nullopt);
  ASSERT_EQ(told_.failures.size(), 1u);
  EXPECT_EQ(told_.failures[0], "the popup menu failed: cannot grab the pointer: another program holds it");
}

TEST_F(PopupMenuTest, DestroyingItEndsThePopupAndItsGrabs) {
  auto popup = open(300, 200);
  shown();
  popup.reset();
  EXPECT_TRUE(probe_.waitFor([&] { return !probe_.mappedTopLevel(kPopupWindowClass); })) << "the popup stayed";
  // The grabs went with it: another popup can have them.
  const auto next = open(400, 300);
  click(rowMiddle(shown(), 1));
  ASSERT_TRUE(toldWithin());
  EXPECT_EQ(told_.chosen, std::optional<std::string>("jia"));
}

TEST_F(PopupMenuTest, AChildThatCannotShowItSaysWhy) {
  // No display for it: the child's own stderr line is the reason.
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display ? display : "";
  ::setenv("DISPLAY", "", 1);
  const auto popup = open(300, 200);
  ::setenv("DISPLAY", kept.c_str(), 1);
  ASSERT_TRUE(toldWithin());
  EXPECT_EQ(told_.chosen, std::nullopt);
  ASSERT_EQ(told_.failures.size(), 1u);
  EXPECT_EQ(told_.failures[0], "the popup menu failed: cannot open the display for the popup menu: DISPLAY is not set");
}

TEST_F(PopupMenuTest, ItemsItCannotShowOrAProgramThatIsNotThereStartNoChild) {
  const struct {
    std::string program;
    std::vector<PopupItem> items;
    std::string error;
  } cases[] = {
      {VORK_WIDGET_PROGRAM, {}, "cannot read the popup's items: there are none"},
      {VORK_WIDGET_PROGRAM,
       {{.id = "a"}, {.id = "a"}},
       "cannot read the popup's items: item 2's id is also another's: a"},
      {"/nonexistent/VORKWidget", trayItems(), "cannot start the popup menu: "},
  };
  for (const auto& c : cases) {
    const auto popup = PopupMenu::open(
        c.program, c.items, 0, 0, [](std::optional<std::string>) { ADD_FAILURE() << "done"; },
        [](const vork::Error&) { ADD_FAILURE() << "failed"; });
    ASSERT_FALSE(popup) << c.error;
    EXPECT_EQ(popup.error().message().rfind(c.error, 0), 0u) << popup.error().message();
  }
}

// What the tray is told of a child that answers anything but an id it was given: a program in the
// child's place, each as a shell script named "popper".
TEST(PopupMenu, AChildsOtherAnswersAreFailuresWithTheirReason) {
  const struct {
    std::string script;
    std::string why;
  } cases[] = {
      {"printf 'zzz\\n'", "it chose an item it was not given: zzz"},
      {"printf 'jia'", "it wrote something other than one line"},
      // Ended rather than read on.
      {"head -c 100000 /dev/zero | tr '\\0' x; sleep 20", "it wrote more than one item's id"},
      {"echo 'popper: cannot show it' >&2; echo 'and more' >&2; exit 3", "cannot show it"},
      {"exit 4", "it ended with status 4"},
      {"kill -9 $$", "it was ended by signal 9 (SIGKILL)"},
  };
  for (const auto& c : cases) {
    const vork::testing::TempDir folder;
    const auto program = folder.path() / "popper";
    vork::testing::writeFile(program, "#!/bin/sh\n" + c.script + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Told told;
    const auto popup = PopupMenu::open(
        program, trayItems(), 0, 0,
        [&](std::optional<std::string> chosen) {
          told.done = true;
          told.chosen = std::move(chosen);
        },
        [&](const vork::Error& e) { told.failures.push_back(e.message()); });
    ASSERT_TRUE(popup) << popup.error().message();
    ASSERT_TRUE(vork::testing::runMainLoopUntil([&] { return told.done; }, 20s, "the popup's outcome")) << c.script;
    EXPECT_EQ(told.chosen, std::nullopt) << c.script;
    ASSERT_EQ(told.failures.size(), 1u) << c.script;
    EXPECT_EQ(told.failures[0], "the popup menu failed: " + c.why) << c.script;
  }
}

// Under a tiling window manager, opened from i3bar's tray at the top-right corner as an XEmbed
// icon's right click opens it: over the tiled window, below the bar, and chosen from.
TEST(PopupMenuInI3, ItShowsOverTheTiledWindowsAndIsChosenFrom) {
  if (!vork::testing::I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const vork::testing::I3Session desktop;
  ::setenv("DISPLAY", desktop.display().c_str(), 1);
  const XProbe probe(desktop.display());
  ASSERT_TRUE(probe.mapManagedWindow("tiled"));
  Told told;
  const int barBottom = vork::testing::I3Session::kBarHeight;
  const auto popup = PopupMenu::open(
      VORK_WIDGET_PROGRAM, trayItems(), kScreenWidth - 8, barBottom,
      [&](std::optional<std::string> chosen) {
        told.done = true;
        told.chosen = std::move(chosen);
      },
      [&](const vork::Error& e) { told.failures.push_back(e.message()); });
  ASSERT_TRUE(popup) << popup.error().message();
  std::optional<XWindow> window;
  ASSERT_TRUE(probe.waitFor([&] { return (window = probe.mappedTopLevel(kPopupWindowClass)).has_value(); }));
  const auto [x, y] = probe.position(*window);
  const auto [width, height] = probe.size(*window);
  EXPECT_EQ(x + static_cast<int>(width), kScreenWidth - 8);  // left of the point, at the screen's edge
  EXPECT_EQ(y, barBottom);
  // Its ground on the screen, inside its border: nothing of the tiled window over it.
  XScreen screen(desktop.display());
  EXPECT_TRUE(screen.waitFor([&, x = x, y = y](const Frame& f) {
    return f.at(x + 2, y + 2) == 0x16182a &&
           f.at(x + static_cast<int>(width) - 3, y + static_cast<int>(height) - 3) == 0x16182a;
  })) << "at its corner: "
      << std::hex << screen.last().at(x + 2, y + 2);
  probe.pointerTo(x + M::kPad + M::kMarkWidth + 10, y + M::kPad + 2 * M::kRowHeight + M::kRowHeight / 2);
  probe.primaryButton(ButtonAction::press);
  probe.primaryButton(ButtonAction::release);
  ASSERT_TRUE(vork::testing::runMainLoopUntil([&] { return told.done; }, 20s, "the popup's outcome"));
  EXPECT_EQ(told.chosen, std::optional<std::string>("yi"));
  EXPECT_TRUE(told.failures.empty()) << told.failures.front();
}

// The child alone, as its command line has it.
TEST_F(PopupMenuTest, TheChildEndsQuietlyWhenItsStdinClosesAndSaysWhyItCannotRead) {
  const struct {
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      // The tray has gone: the popup goes with it, as dismissed.
      {popupDocument({.x = 10, .y = 10, .items = trayItems()}), 0, ""},
      {"{\"x\":10}\n", 1, "VORKWidget: cannot read the popup's items: its y is not a whole number\n"},
      {"{\"x\":10,", 1, "VORKWidget: cannot read the popup's items: stdin ended before a whole line\n"},
  };
  for (const auto& c : cases) {
    const auto run = vork::testing::runProcess({VORK_WIDGET_PROGRAM, std::string(kPopupCommand)},
                                               {.stdinText = c.input, .timeLimit = 20s});
    EXPECT_EQ(run.exitCode, c.status) << c.input << run.err;
    EXPECT_EQ(run.out, "") << c.input;
    EXPECT_EQ(run.err, c.err) << c.input;
  }
}

}  // namespace
