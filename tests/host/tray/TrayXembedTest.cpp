// The tray where a panel hosts no status notifier items: i3bar's system tray (XEmbed only, under a
// real i3: I3Session) gets the item as an icon window of its own, drawn in the card's colours; its
// clicks open the app and the menu's choices. On a display with neither kind of host the tray says
// so once, and docks as soon as a tray comes. Xfce's panel, which is both, gets the status notifier
// item only.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BusPeer.h"
#include "CardColours.h"
#include "ChildProcess.h"
#include "I3Session.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"
#include "TestWidget.h"
#include "XProbe.h"
#include "XScreen.h"
#include "XfceSession.h"
#include "Xvfb.h"
#include "host/tray/popup/PopupLayout.h"
#include "host/tray/popup/PopupWindow.h"
#include "host/tray/xembed/TrayPopupItems.h"

namespace {

using namespace std::chrono_literals;
using vork::testing::ButtonAction;
using vork::testing::CardColours;
using vork::testing::cardColoursIn;
using vork::testing::ChildErrors;
using vork::testing::ChildOptions;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;
using vork::testing::Frame;
using vork::testing::I3Session;
using vork::testing::Peer;
using vork::testing::runMainLoopUntil;
using vork::testing::TestWidget;
using vork::testing::XfceSession;
using vork::testing::XProbe;
using vork::testing::XScreen;
using vork::testing::Xvfb;
using vork::testing::XWindow;

// The icon window's WM_CLASS instance.
constexpr const char* kIconInstance = "vork-widget-tray";
// What the tray says on stderr when nothing can show its item.
constexpr const char* kNowhere = "no panel here hosts tray items";

// The tray on a display, its stderr read line by line; `desktop` first and the widget's home last,
// so that the tray keeps the test's crew file and desktop entries.
ChildProcess startTray(const TestWidget& widget, const std::vector<std::string>& desktop,
                       const std::vector<std::string>& args) {
  std::vector<std::string> env = desktop;
  for (const auto& kv : widget.environment()) env.push_back(kv);
  std::vector<std::string> argv{WIDGET_TEST_HOST, "tray"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ChildProcess(argv, ChildOptions{.setEnv = env, .output = ChildOutput::lines, .linesFrom = 2});
}

// A FIFO that a desktop entry's Exec writes to: the app "opened", as the test sees it, without a
// real app.
class OpenedSignal {
 public:
  explicit OpenedSignal(const TestWidget& widget) : fifo_(widget.home().path() / "opened") {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + fifo_.string());
    fd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const auto apps = widget.home().dataHome() / "applications";
    std::filesystem::create_directories(apps);
    std::ofstream(apps / "vork.mirtal.VORK.desktop") << "[Desktop Entry]\nType=Application\nName=VORK\n"
                                                     << "Exec=/bin/sh -c \"echo opened > " << fifo_.string() << "\"\n";
  }
  ~OpenedSignal() { ::close(fd_); }
  OpenedSignal(const OpenedSignal&) = delete;
  OpenedSignal& operator=(const OpenedSignal&) = delete;

  // Whether the entry ran within `limit`.
  bool cameWithin(std::chrono::milliseconds limit) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char buffer[16];
    return ::read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  std::filesystem::path fifo_;
  int fd_ = -1;
};

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path configHome(const TestWidget& widget) {
  for (const std::string& e : widget.environment())
    if (e.starts_with("XDG_CONFIG_HOME=")) return e.substr(std::string("XDG_CONFIG_HOME=").size());
  return {};
}

// A stand-in status notifier watcher with a host, on a connection and a thread of its own: the test
// thread waits on the X display, and the tray's questions to the watcher must be answered
// meanwhile. It takes the items registered with it, says a host is registered, and goes (its name
// released) or comes back when the test says.
class StandInWatcher {
 public:
  explicit StandInWatcher(const std::string& address) {
    std::promise<void> started;
    thread_ = std::thread([&] {
      g_main_context_push_thread_default(context_);
      peer_.emplace(address);
      static const char* kXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
          <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
          <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
          <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
          <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
          <property name="ProtocolVersion" type="i" access="read"/>
        </interface></node>)";
      node_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* args,
             GDBusMethodInvocation* invocation, gpointer self) {
            if (std::string_view(method) == "RegisterStatusNotifierItem") {
              const char* service = nullptr;
              g_variant_get(args, "(&s)", &service);
              static_cast<StandInWatcher*>(self)->registered(service);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
             gpointer self) -> GVariant* {
            const std::string_view n(name);
            if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
            if (n == "ProtocolVersion") return g_variant_new_int32(0);
            auto& watcher = *static_cast<StandInWatcher*>(self);
            const std::lock_guard lock(watcher.mutex_);
            GVariantBuilder items;
            g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
            for (const auto& r : watcher.items_) g_variant_builder_add(&items, "s", r.c_str());
            return g_variant_builder_end(&items);
          },
          nullptr,
          {}};
      g_dbus_connection_register_object(peer_->get(), "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      started.set_value();
      g_main_loop_run(loop_);
      peer_.reset();
      g_main_context_pop_thread_default(context_);
    });
    started.get_future().wait();
    come();
  }
  ~StandInWatcher() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  StandInWatcher(const StandInWatcher&) = delete;
  StandInWatcher& operator=(const StandInWatcher&) = delete;

  void come() { busName("RequestName", g_variant_new("(su)", kName, 4u /* DO_NOT_QUEUE */)); }
  void go() { busName("ReleaseName", g_variant_new("(s)", kName)); }

  std::size_t registrations() const {
    const std::lock_guard lock(mutex_);
    return items_.size();
  }
  // Whether more than `count` registrations came within `limit`.
  bool registeredMoreThan(std::size_t count, std::chrono::milliseconds limit = 20s) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return items_.size() > count; });
  }

 private:
  static constexpr const char* kName = "org.kde.StatusNotifierWatcher";

  void registered(const char* service) {
    const std::lock_guard lock(mutex_);
    items_.emplace_back(service);
    changed_.notify_all();
  }

  // A blocking call on the watcher's connection, from the test's thread: GDBus answers it without
  // the watcher's main context.
  void busName(const char* method, GVariant* args) {
    const auto reply =
        peer_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args);
    guint32 answer = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &answer);
    EXPECT_EQ(answer, 1u) << method;
  }

  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::optional<Peer> peer_;
  GDBusNodeInfo* node_ = nullptr;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> items_;  // every registration's service, in order
  std::thread thread_;
};

// The icon, once docked: viewable inside i3bar's own window.
std::optional<XWindow> dockedIcon(const XProbe& probe) {
  std::optional<XWindow> icon;
  const bool docked = probe.waitFor([&] {
    icon = probe.viewableWindow(kIconInstance);
    return icon && probe.parent(*icon) != probe.root();
  });
  return docked ? icon : std::nullopt;
}

// Plain, the crew's character is gold on the card's ground; i3bar's own ground is black.
bool showsPlainIcon(const Frame& f, CardColours& seen) {
  seen = cardColoursIn(f);
  return seen.gold >= 10 && seen.ground > seen.gold;
}

enum class Icon { plain, attention };

struct IconCase {
  const char* name;
  std::vector<std::string> args;  // after `tray`
  Icon shown;
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.name; }

class TrayIconInI3 : public ::testing::TestWithParam<IconCase> {};

TEST_P(TrayIconInI3, DocksInTheBarsTrayInTheCardsColours) {
  const IconCase& c = GetParam();
  if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const I3Session desktop;
  const TestWidget widget;
  ChildProcess tray = startTray(widget, desktop.environment(), c.args);
  const XProbe probe(desktop.display());
  const auto icon = dockedIcon(probe);
  ASSERT_TRUE(icon) << "the icon is docked in the bar's tray";
  EXPECT_EQ(probe.windowClass(probe.parent(*icon)).second, "i3bar") << "inside the bar's window";
  const auto [x, y] = probe.position(*icon);
  EXPECT_LT(y, I3Session::kBarHeight) << "in the bar along the top";

  XScreen screen(desktop.display());
  CardColours seen;
  EXPECT_TRUE(screen.waitFor([&](const Frame& f) {
    if (c.shown == Icon::plain) return showsPlainIcon(f, seen);
    seen = cardColoursIn(f);
    return seen.ground >= 10 && seen.gold > seen.ground;
  })) << "gold "
      << seen.gold << ", ground " << seen.ground;
  EXPECT_EQ(seen.swapped, 0) << "no gold with red and blue swapped";
  EXPECT_EQ(tray.stop(SIGTERM), 0);
  for (auto line = tray.nextLine(); line; line = tray.nextLine())
    EXPECT_EQ(line->find(kNowhere), std::string::npos) << *line;
}

const IconCase kIconCases[] = {
    // No crew chosen: nothing asks for attention.
    {"NoCrew", {"--at", "2026-12-17T09:00:00+08:00"}, Icon::plain},
    // 乙班's own day: NeedsAttention, drawn as the attention icon (the colours swapped).
    {"OnTheCrewsDay", {"--crew", "乙班", "--at", "2026-12-17T09:00:00+08:00"}, Icon::attention},
};
INSTANTIATE_TEST_SUITE_P(Cases, TrayIconInI3, ::testing::ValuesIn(kIconCases),
                         [](const ::testing::TestParamInfo<IconCase>& p) { return std::string(p.param.name); });

// The docked icon follows the day: in the last seconds of 乙班's day it asks for attention (the
// colours swapped); at midnight the day is 甲班's, and it is plain again. Twenty seconds leave a
// loaded machine room to dock and draw it before midnight: under ASan, with the suite running
// side by side on two cores, the tray's start alone has taken more than six.
TEST(TrayInI3, TheDockedIconTurnsWithTheDay) {
  if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const I3Session desktop;
  const TestWidget widget;
  ChildProcess tray = startTray(widget, desktop.environment(), {"--crew", "乙班", "--at", "2026-12-17T23:59:40+08:00"});
  const XProbe probe(desktop.display());
  ASSERT_TRUE(dockedIcon(probe));
  XScreen screen(desktop.display());
  CardColours seen;
  EXPECT_TRUE(screen.waitFor([&](const Frame& f) {
    seen = cardColoursIn(f);
    return seen.ground >= 10 && seen.gold > seen.ground;
  })) << "attention first: gold "
      << seen.gold << ", ground " << seen.ground;
  EXPECT_TRUE(screen.waitFor([&](const Frame& f) { return showsPlainIcon(f, seen); }))
      << "plain after midnight: gold " << seen.gold << ", ground " << seen.ground;
}

TEST(TrayInI3, APrimaryClickOnTheIconOpensTheApp) {
  if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const I3Session desktop;
  const TestWidget widget;
  const OpenedSignal opened(widget);
  ChildProcess tray = startTray(widget, desktop.environment(), {"--at", "2026-12-17T09:00:00+08:00"});
  const XProbe probe(desktop.display());
  const auto icon = dockedIcon(probe);
  ASSERT_TRUE(icon);
  const auto [x, y] = probe.position(*icon);
  const auto [w, h] = probe.size(*icon);
  probe.pointerTo(x + static_cast<int>(w / 2), y + static_cast<int>(h / 2));
  probe.primaryButton(ButtonAction::press);
  probe.primaryButton(ButtonAction::release);
  EXPECT_TRUE(opened.cameWithin(20s)) << "the app's desktop entry ran";
}

// The icon's secondary click opens the menu's choices in a popup at the pointer; choosing a crew
// there is remembered, as a click on the menu's own item is, and the menu on the bus follows.
TEST(TrayInI3, ASecondaryClickOffersTheMenuAndAChosenCrewIsRemembered) {
  if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const I3Session desktop;
  const TestWidget widget;
  Peer observer(desktop.busAddress());
  int& layouts = observer.count("", "com.canonical.dbusmenu", "LayoutUpdated");
  ChildProcess tray = startTray(widget, desktop.environment(), {"--at", "2026-12-17T09:00:00+08:00"});
  const XProbe probe(desktop.display());
  const auto icon = dockedIcon(probe);
  ASSERT_TRUE(icon);
  const auto [x, y] = probe.position(*icon);
  const auto [w, h] = probe.size(*icon);
  probe.pointerTo(x + static_cast<int>(w / 2), y + static_cast<int>(h / 2));
  // The popup takes the pointer once it is up: clicks before that would go to the bar.
  ASSERT_TRUE(probe.actUntilGrabbed(*icon, [&] {
    probe.secondaryButton(ButtonAction::press);
    probe.secondaryButton(ButtonAction::release);
  })) << "the popup takes the pointer";
  std::optional<XWindow> popup;
  ASSERT_TRUE(probe.waitFor([&] { return (popup = probe.mappedTopLevel(vork::host::kPopupWindowClass)).has_value(); }))
      << "the popup is shown\n"
      << tray.errors();

  // The rows' places come from the popup's own layout (heights only: the labels' widths do not
  // move them), for the menu of a week with no crew chosen.
  const vork::host::TrayMenuState state{.days = std::vector<std::string>(7, "day")};
  const auto items = vork::host::trayPopupItems(state);
  const auto layout = vork::host::layOutPopup(items, 1, 1000, [](const std::string&) { return 100; });
  const auto row = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.label == "甲班"; });
  ASSERT_NE(row, items.end());
  const auto box = layout.rows[static_cast<std::size_t>(row - items.begin())];
  const auto [px, py] = probe.position(*popup);
  const int before = layouts;
  probe.pointerTo(px + box.x + box.width / 2, py + box.y + box.height / 2);
  probe.primaryButton(ButtonAction::press);
  probe.primaryButton(ButtonAction::release);
  const auto crewFile = configHome(widget) / "VORKWidget" / "crew";
  EXPECT_TRUE(runMainLoopUntil([&] { return layouts > before && readFile(crewFile) == "甲班\n"; }, 20s))
      << "甲班 remembered, and the menu on the bus shows it: " << readFile(crewFile);
  EXPECT_TRUE(probe.waitFor([&] { return !probe.mappedTopLevel(vork::host::kPopupWindowClass); }))
      << "the popup is gone";
}

// With a panel that hosts the item there is no XEmbed icon beside it; when the panel's watcher
// goes, the icon docks in the tray there is; when a watcher comes back, the icon goes.
TEST(TrayInI3, TheIconIsDockedOnlyWhileNoPanelHostsTheItem) {
  if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const I3Session desktop;
  const TestWidget widget;
  StandInWatcher watcher(desktop.busAddress());
  ChildProcess tray = startTray(widget, desktop.environment(), {"--at", "2026-12-17T09:00:00+08:00"});
  ASSERT_TRUE(watcher.registeredMoreThan(0)) << "the item is registered";
  const XProbe probe(desktop.display());
  EXPECT_FALSE(probe.viewableWindow(kIconInstance)) << "hosted: no XEmbed icon";

  watcher.go();
  EXPECT_TRUE(dockedIcon(probe)) << "docked once the watcher is gone";
  const auto registrations = watcher.registrations();
  watcher.come();
  ASSERT_TRUE(watcher.registeredMoreThan(registrations)) << "registered with the watcher that came back";
  EXPECT_TRUE(probe.waitFor([&] { return !probe.viewableWindow(kIconInstance); })) << "undocked: hosted again";
}

// A tray manager that goes takes the icon with it (nothing is left on the screen); the next one
// that comes gets it docked again.
TEST(TrayInI3, TheIconFollowsTheTrayManager) {
  if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const Xvfb display;
  const TestWidget widget;
  ChildProcess tray = startTray(widget, display.environment(), {"--at", "2026-12-17T09:00:00+08:00"});
  const XProbe probe(display.display());
  std::optional<I3Session> desktop(std::in_place, display);
  ASSERT_TRUE(dockedIcon(probe));
  desktop.reset();
  EXPECT_TRUE(probe.waitFor([&] { return !probe.viewableWindow(kIconInstance); })) << "gone with the bar";
  desktop.emplace(display);
  EXPECT_TRUE(dockedIcon(probe)) << "docked in the next bar";
}

// Neither a watcher on the bus nor a system tray on the screen: one line on stderr, naming the bar
// for status bars. A tray that comes later (i3 and its bar, started after the tray) gets the icon,
// and the line is not said again.
TEST(TrayWithoutHost, SaysSoOnceAndDocksWhenATrayComes) {
  if (!I3Session::installed()) GTEST_SKIP() << "i3 is not installed (scripts/install-deps installs it)";
  const Xvfb display;
  const TestWidget widget;
  ChildProcess tray = startTray(widget, display.environment(), {"--at", "2026-12-17T09:00:00+08:00"});
  std::optional<std::string> line;
  for (line = tray.nextLine(20s); line && line->find(kNowhere) == std::string::npos; line = tray.nextLine(20s)) {
  }
  ASSERT_TRUE(line) << "the tray said that nothing hosts its item";
  EXPECT_NE(line->find("VORKWidget bar"), std::string::npos) << *line;

  const I3Session desktop(display);
  const XProbe probe(display.display());
  EXPECT_TRUE(dockedIcon(probe)) << "the icon is docked in the tray that came";
  EXPECT_EQ(tray.stop(SIGTERM), 0);
  for (auto later = tray.nextLine(); later; later = tray.nextLine())
    EXPECT_EQ(later->find(kNowhere), std::string::npos) << "said again: " << *later;
}

// A DISPLAY that cannot be opened is said, not taken for a session without X.
TEST(TrayWithoutHost, SaysWhenTheDisplayCannotBeOpened) {
  const vork::testing::PrivateBus bus;
  const TestWidget widget;
  // No server listens on a display of this number: Xvfb's numbers stay far below it.
  ChildProcess tray = startTray(widget, {"DISPLAY=:65000", "DBUS_SESSION_BUS_ADDRESS=" + bus.address()},
                                {"--at", "2026-12-17T09:00:00+08:00"});
  bool display = false;
  bool nowhere = false;
  for (auto line = tray.nextLine(20s); line && !(display && nowhere); line = tray.nextLine(20s)) {
    display = display || line->find("cannot open the X display :65000") != std::string::npos;
    nowhere = nowhere || line->find(kNowhere) != std::string::npos;
  }
  EXPECT_TRUE(display) << "the display's failure is said";
  EXPECT_TRUE(nowhere) << "and that nothing hosts the item";
}

// Xfce's panel is a watcher and a system tray at once: the item goes to the watcher only.
TEST(TrayInXfcePanel, GetsTheStatusNotifierItemAndNoXembedIcon) {
  if (!XfceSession::installed()) GTEST_SKIP() << "Xfce is not installed (scripts/install-deps installs it)";
  const XfceSession desktop;
  const TestWidget widget;
  const XProbe probe(desktop.display());
  ASSERT_TRUE(probe.waitFor([&] { return probe.selectionOwner("_NET_SYSTEM_TRAY_S0") != vork::testing::kNoXWindow; }))
      << "the panel is a system tray";
  Peer observer(desktop.busAddress());
  int& items = observer.count("", "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered");
  ChildProcess tray = startTray(widget, desktop.environment(), {"--at", "2026-12-17T09:00:00+08:00"});
  ASSERT_TRUE(runMainLoopUntil([&] { return items > 0; }, 20s)) << "the item is registered with the panel's watcher";
  // The panel's own drawing of the item is what there is to wait for; an icon window docked at the
  // start would be there by then.
  XScreen screen(desktop.display());
  CardColours seen;
  ASSERT_TRUE(screen.waitFor([&](const Frame& f) { return showsPlainIcon(f, seen); }));
  EXPECT_FALSE(probe.viewableWindow(kIconInstance)) << "no XEmbed icon beside the item";
}

}  // namespace
