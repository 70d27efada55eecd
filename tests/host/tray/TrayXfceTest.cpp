// The tray item in Xfce's own panel: the notification area (systray plugin) of xfce4-panel 4.18,
// under xfwm4 on a private Xvfb and session bus (XfceSession), its icon read back from the screen
// (CardColours.h). Xfce marks NeedsAttention only by showing the attention icon instead of the
// icon: the item's own attention icon, in the card's colours swapped, has to reach the screen.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "BusPeer.h"
#include "CardColours.h"
#include "ChildProcess.h"
#include "MainLoopWait.h"
#include "TestWidget.h"
#include "XScreen.h"
#include "XfceSession.h"

namespace {

using namespace std::chrono_literals;
using vork::testing::CardColours;
using vork::testing::cardColoursIn;
using vork::testing::ChildProcess;
using vork::testing::Frame;
using vork::testing::Peer;
using vork::testing::runMainLoopUntil;
using vork::testing::TestWidget;
using vork::testing::Variant;
using vork::testing::XfceSession;
using vork::testing::XScreen;

// The items that the panel's watcher lists, each as "service/path" or a bus name alone.
std::vector<std::string> registeredItems(const Peer& peer) {
  std::vector<std::string> items;
  const Variant reply =
      peer.call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"));
  if (!reply) return items;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  const Variant list(value);
  GVariantIter iter;
  g_variant_iter_init(&iter, list.get());
  for (const char* item = nullptr; g_variant_iter_next(&iter, "&s", &item);) items.emplace_back(item);
  return items;
}

// The process behind a name on the bus: the tray's, for the item it registered.
pid_t processOwning(const Peer& peer, const std::string& name) {
  const Variant reply = peer.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()));
  guint32 pid = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &pid);
  return static_cast<pid_t>(pid);
}

enum class Icon { plain, attention };

struct TrayCase {
  const char* name;
  std::vector<std::string> args;  // after `tray`
  Icon shown;
};

void PrintTo(const TrayCase& c, std::ostream* out) { *out << c.name; }

class TrayInXfce : public ::testing::TestWithParam<TrayCase> {};

// Each case: the panel lists the item in its watcher, and draws the icon the item's status asks for.
TEST_P(TrayInXfce, TheItemIsListedAndItsIconShowsInTheCardsColours) {
  if (!XfceSession::installed()) GTEST_SKIP() << "Xfce is not installed (scripts/install-deps installs it)";
  const TrayCase& c = GetParam();
  const XfceSession desktop;
  const TestWidget widget;
  std::vector<std::string> env = widget.environment();
  for (const auto& kv : desktop.environment()) env.push_back(kv);

  Peer observer(desktop.busAddress());
  int& items = observer.count("", "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered");
  std::vector<std::string> args{WIDGET_TEST_HOST, "tray"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ChildProcess tray(args, env);
  ASSERT_TRUE(runMainLoopUntil([&] { return items > 0; }, 20s)) << "the item is registered with the panel's watcher";

  const std::vector<std::string> listed = registeredItems(observer);
  ASSERT_EQ(listed.size(), 1u) << "the watcher lists the one item";
  const std::string service = listed[0].substr(0, listed[0].find('/'));
  EXPECT_EQ(processOwning(observer, service), tray.pid()) << listed[0] << " is the tray's";

  // The panel tells nobody when it has drawn the icon: the screen is read after each drawing on it,
  // until the icon shows. Plain, the crew's character is gold on the card's ground; asking for
  // attention, it is the ground's colour on gold. The panel draws it 22 pixels square, where the
  // character takes some 50 of them.
  XScreen screen(desktop.display());
  CardColours seen;
  const auto shows = [&](const Frame& f) {
    seen = cardColoursIn(f);
    switch (c.shown) {
      case Icon::plain:
        return seen.gold >= 30 && seen.ground > seen.gold;
      case Icon::attention:
        return seen.ground >= 30 && seen.gold > seen.ground;
    }
    return false;
  };
  EXPECT_TRUE(screen.waitFor(shows)) << "gold " << seen.gold << ", ground " << seen.ground;
  EXPECT_EQ(seen.swapped, 0) << "no gold with red and blue swapped";
}

const TrayCase kCases[] = {
    // No crew chosen: nothing asks for attention.
    {"NoCrew", {"--at", "2026-12-17T09:00:00+08:00"}, Icon::plain},
    // 乙班's own day: NeedsAttention, which Xfce shows by the attention icon alone.
    {"OnTheCrewsDay", {"--crew", "乙班", "--at", "2026-12-17T09:00:00+08:00"}, Icon::attention},
};
INSTANTIATE_TEST_SUITE_P(Cases, TrayInXfce, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TrayCase>& p) { return std::string(p.param.name); });

}  // namespace
