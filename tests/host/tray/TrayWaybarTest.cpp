// The tray item in a real host: Waybar's tray module on a headless sway, on a private session bus,
// its icon read back from the screen (CardColours.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BusPeer.h"
#include "CardColours.h"
#include "ChildProcess.h"
#include "HeadlessSway.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"
#include "ScreenCopy.h"
#include "TempDir.h"
#include "TestWidget.h"

namespace {

using namespace std::chrono_literals;
using vork::testing::CardColours;
using vork::testing::cardColoursIn;
using vork::testing::ChildProcess;
using vork::testing::Frame;
using vork::testing::HeadlessSway;
using vork::testing::Peer;
using vork::testing::PrivateBus;
using vork::testing::runMainLoopUntil;
using vork::testing::ScreenCopy;
using vork::testing::TestWidget;

bool installed(const char* program) { return ::access(program, X_OK) == 0; }

TEST(TrayInWaybar, TheIconShowsInTheCardsColours) {
  for (const char* program : {"/usr/bin/sway", "/usr/bin/waybar"})
    if (!installed(program)) GTEST_SKIP() << program << " is not installed (scripts/install-deps installs it)";
  const HeadlessSway sway;
  const PrivateBus bus;
  const TestWidget widget;
  const vork::testing::TempDir dir;
  std::ofstream(dir.path() / "config.json")
      << R"({"layer": "top", "position": "top", "height": 40, "modules-left": ["tray"], "tray": {"icon-size": 32}})";
  std::ofstream(dir.path() / "style.css") << "window#waybar { background: #303030; }\n";

  std::vector<std::string> env = widget.environment();
  for (auto& kv : sway.clientEnvironment()) env.push_back(std::move(kv));
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());

  Peer observer(bus.address());
  int& watchers = observer.count("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                 "org.kde.StatusNotifierWatcher");
  const ChildProcess waybar(
      {"/usr/bin/waybar", "-c", (dir.path() / "config.json").string(), "-s", (dir.path() / "style.css").string()}, env);
  ASSERT_TRUE(runMainLoopUntil([&] { return watchers > 0; }, 20s)) << "Waybar's tray hosts a watcher";
  int& items = observer.count("", "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered");
  const ChildProcess tray({WIDGET_TEST_HOST, "tray", "--at", "2026-12-17T09:00:00+08:00"}, env);
  ASSERT_TRUE(runMainLoopUntil([&] { return items > 0; })) << "the item is registered with Waybar's watcher";

  // Waybar tells nobody when it has drawn the icon: each frame that sway draws after a change on
  // the screen is read, until one shows it.
  ScreenCopy screen(sway.socket());
  CardColours seen;
  screen.waitFor([&](const Frame& f) { return (seen = cardColoursIn(f)).gold >= 40; });
  EXPECT_GE(seen.gold, 40) << "the crew's character in gold";
  EXPECT_GE(seen.ground, 200) << "on the card's ground";
  EXPECT_EQ(seen.swapped, 0) << "no gold with red and blue swapped";
}

}  // namespace
