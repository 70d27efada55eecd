// The tray item in a real host: Waybar's tray module on a headless sway, on a private session bus.
// Hosts have drawn pixmaps with red and blue swapped; only a host's own drawing, read back from a
// screenshot (grim), shows that the item's bytes are in the order hosts read.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BusPeer.h"
#include "ChildProcess.h"
#include "HeadlessSway.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "TestWidget.h"

namespace {

using namespace std::chrono_literals;
using vork::testing::ChildProcess;
using vork::testing::HeadlessSway;
using vork::testing::Peer;
using vork::testing::PrivateBus;
using vork::testing::runMainLoopUntil;
using vork::testing::TestWidget;

bool installed(const char* program) { return ::access(program, X_OK) == 0; }

// How many pixels of a screenshot are within `tolerance` of `rgb` in each channel.
struct Colours {
  int gold = 0;     // the card's gold, #FFD54A
  int swapped = 0;  // the same with red and blue swapped, #4AD5FF
  int ground = 0;   // the card's ground, #16182A
};

Colours coloursIn(const std::filesystem::path& png) {
  Colours found;
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(shot);
    return found;
  }
  cairo_surface_flush(shot);
  const int width = cairo_image_surface_get_width(shot);
  const int height = cairo_image_surface_get_height(shot);
  const int stride = cairo_image_surface_get_stride(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  const auto near = [](std::uint32_t word, std::uint32_t rgb) {
    for (const int shift : {16, 8, 0}) {
      const int a = static_cast<int>((word >> shift) & 0xFF);
      const int b = static_cast<int>((rgb >> shift) & 0xFF);
      if (std::abs(a - b) > 6) return false;
    }
    return true;
  };
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      found.gold += near(row[x], 0xFFD54A);
      found.swapped += near(row[x], 0x4AD5FF);
      found.ground += near(row[x], 0x16182A);
    }
  }
  cairo_surface_destroy(shot);
  return found;
}

TEST(TrayInWaybar, TheIconShowsInTheCardsColours) {
  for (const char* program : {"/usr/bin/sway", "/usr/bin/waybar", "/usr/bin/grim"})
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

  // Waybar tells nobody when it has drawn the icon: the screen is read again until it shows, up
  // to a bound, with the bus served in between.
  const std::filesystem::path shot = dir.path() / "shot.png";
  Colours seen;
  for (int attempt = 0; attempt < 50 && seen.gold < 40; ++attempt) {
    runMainLoopUntil([] { return false; }, 200ms);
    const auto grim = vork::testing::runProcess({"/usr/bin/grim", shot.string()}, {.setEnv = sway.clientEnvironment()});
    ASSERT_EQ(grim.exitCode, 0) << grim.err;
    seen = coloursIn(shot);
  }
  EXPECT_GE(seen.gold, 40) << "the crew's character in gold";
  EXPECT_GE(seen.ground, 200) << "on the card's ground";
  EXPECT_EQ(seen.swapped, 0) << "no gold with red and blue swapped";
}

}  // namespace
