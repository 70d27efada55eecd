// `tray` as a desktop session runs it, on a private session bus. The test itself plays the panel:
// a stand-in org.kde.StatusNotifierWatcher that records the items registered with it, and a
// reader of the item's properties and menu. The bus's address goes only to the tray; this
// process's own environment never sees it.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BusPeer.h"
#include "ChildProcess.h"
#include "MainLoopWait.h"
#include "NotificationService.h"
#include "PngFrame.h"
#include "PrivateBus.h"
#include "ProcessTree.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "TricklingSite.h"
#include "XProbe.h"
#include "Xvfb.h"
#include "base/UniqueFd.h"

namespace {

using namespace std::chrono_literals;
using vork::testing::ChildErrors;
using vork::testing::ChildProcess;
using vork::testing::NotificationService;
using vork::testing::Peer;
using vork::testing::PrivateBus;
using vork::testing::runMainLoopUntil;
using vork::testing::TestWidget;
using vork::testing::Variant;

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

enum class Takeover { no, yes };

// The stand-in watcher: owns org.kde.StatusNotifierWatcher on its own connection and records the
// service of every RegisterStatusNotifierItem call. A first watcher lets a later one take its
// name, as a restarted panel does.
class Watcher {
 public:
  Watcher(const std::string& address, Takeover takeover) : peer_(address) {
    static const char* kXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      </interface></node>)";
    node_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {[](GDBusConnection*, const char*, const char*, const char*, const char*,
                                                   GVariant* args, GDBusMethodInvocation* invocation, gpointer self) {
                                                  const char* service = nullptr;
                                                  g_variant_get(args, "(&s)", &service);
                                                  static_cast<Watcher*>(self)->registered.emplace_back(service);
                                                  g_dbus_method_invocation_return_value(invocation, nullptr);
                                                },
                                                nullptr,
                                                nullptr,
                                                {}};
    g_dbus_connection_register_object(peer_.get(), "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    // ALLOW_REPLACEMENT | DO_NOT_QUEUE (1 | 4): a first watcher that is replaced is gone for good;
    // REPLACE_EXISTING (2) for the one that takes over.
    const guint32 flags = takeover == Takeover::yes ? 2u : 5u;
    const Variant reply = peer_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", flags));
    guint32 answer = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &answer);
    EXPECT_EQ(answer, 1u) << "the watcher's name is ours";
  }
  ~Watcher() { g_dbus_node_info_unref(node_); }

  std::vector<std::string> registered;

 private:
  Peer peer_;
  GDBusNodeInfo* node_ = nullptr;
};

// The test host's `tray` on the bus, in the widget's scratch home; `setEnv` adds to its environment
// (a display).
class Tray {
 public:
  // `program`: the test host, or a copy of it elsewhere.
  Tray(const TestWidget& widget, const PrivateBus& bus, std::vector<std::string> args,
       const std::vector<std::string>& setEnv = {}, ChildErrors errors = ChildErrors::inherited,
       const std::string& program = WIDGET_TEST_HOST)
      : process_(withHost(std::move(args), program), {.setEnv = environment(widget, bus, setEnv), .errors = errors}) {}

  pid_t pid() const { return process_.pid(); }
  std::string errors() const { return process_.errors(); }
  std::optional<int> stop(int signal) { return process_.stop(signal); }

 private:
  static std::vector<std::string> withHost(std::vector<std::string> args, const std::string& program) {
    args.insert(args.begin(), {program, "tray"});
    return args;
  }
  static std::vector<std::string> environment(const TestWidget& widget, const PrivateBus& bus,
                                              const std::vector<std::string>& setEnv) {
    std::vector<std::string> env = widget.environment();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    env.insert(env.end(), setEnv.begin(), setEnv.end());
    return env;
  }
  ChildProcess process_;
};

// The desktop cards among the children a process has not reaped yet, ended ones (zombies) among
// them: each as its command line. (The tray's other child, the one that makes the day's answer, is
// the bar's program with its hidden answer-child command.)
std::vector<std::string> cardsStartedBy(pid_t pid) {
  std::vector<std::string> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "children");
    for (std::string child; in >> child;) {
      std::ifstream cmd("/proc/" + child + "/cmdline");
      std::string line;
      for (std::string word; std::getline(cmd, word, '\0');) line += word + ' ';
      if (line.find(" show ") != std::string::npos) out.push_back(line);
    }
  }
  return out;
}

// The item's properties by name.
std::map<std::string, Variant> properties(const Peer& peer, const std::string& service) {
  std::map<std::string, Variant> out;
  const Variant all =
      peer.call(service, kItemPath, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kItemInterface));
  if (!all) return out;
  GVariantIter* iter = nullptr;
  g_variant_get(all.get(), "(a{sv})", &iter);
  const char* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(iter, "{&sv}", &name, &value)) out.emplace(name, Variant(value));
  g_variant_iter_free(iter);
  return out;
}

std::string text(const std::map<std::string, Variant>& props, const char* name) {
  const auto found = props.find(name);
  if (found == props.end() || !g_variant_is_of_type(found->second.get(), G_VARIANT_TYPE_STRING)) return "<none>";
  return g_variant_get_string(found->second.get(), nullptr);
}

// The tooltip's title and text.
std::pair<std::string, std::string> tooltip(const std::map<std::string, Variant>& props) {
  const auto found = props.find("ToolTip");
  if (found == props.end()) return {};
  const char *title = nullptr, *body = nullptr;
  g_variant_get(found->second.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &body);
  return {title, body};
}

// One menu item as GetLayout gives it.
struct MenuItem {
  int id = 0;
  std::map<std::string, Variant> props;
  std::vector<MenuItem> children;

  std::string label() const { return text(props, "label"); }
  int intProp(const char* name, int otherwise) const {
    const auto found = props.find(name);
    return found == props.end() ? otherwise : g_variant_get_int32(found->second.get());
  }
  bool enabled() const {
    const auto found = props.find("enabled");
    return found == props.end() || g_variant_get_boolean(found->second.get());
  }
};

MenuItem menuItem(GVariant* node) {
  MenuItem item;
  GVariantIter* propIter = nullptr;
  GVariantIter* childIter = nullptr;
  g_variant_get(node, "(ia{sv}av)", &item.id, &propIter, &childIter);
  const char* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(propIter, "{&sv}", &name, &value)) item.props.emplace(name, Variant(value));
  GVariant* child = nullptr;
  while (g_variant_iter_next(childIter, "v", &child)) {
    item.children.push_back(menuItem(child));
    g_variant_unref(child);
  }
  g_variant_iter_free(propIter);
  g_variant_iter_free(childIter);
  return item;
}

MenuItem layout(const Peer& peer, const std::string& service) {
  const Variant reply =
      peer.call(service, kMenuPath, kMenuInterface, "GetLayout", g_variant_new("(iias)", 0, -1, nullptr));
  if (!reply) return {};
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply.get(), "(u@(ia{sv}av))", &revision, &root);
  MenuItem item = menuItem(root);
  g_variant_unref(root);
  return item;
}

const MenuItem* childLabelled(const MenuItem& parent, const std::string& label) {
  for (const MenuItem& c : parent.children)
    if (c.label() == label) return &c;
  return nullptr;
}
// A child of a layout that is gone would be gone with it.
const MenuItem* childLabelled(MenuItem&& parent, const std::string& label) = delete;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path configHome(const TestWidget& widget) {
  for (const std::string& e : widget.environment())
    if (e.starts_with("XDG_CONFIG_HOME=")) return e.substr(std::string("XDG_CONFIG_HOME=").size());
  return {};
}

// Waits until the menu's layout shows what `holds` looks for, reading it again at each
// LayoutUpdated (one may still be on its way from an earlier change).
bool waitForLayout(Peer& reader, const std::string& service, const std::function<bool(const MenuItem&)>& holds,
                   std::chrono::milliseconds limit = 10s) {
  int& updates = reader.count(service, kMenuInterface, "LayoutUpdated");
  int read = -1;
  bool held = false;
  runMainLoopUntil(
      [&] {
        if (updates != read) {
          read = updates;
          held = holds(layout(reader, service));
        }
        return held;
      },
      limit);
  return held;
}

// The toggle state of the item labelled `label`; -1 for none.
int toggleState(const MenuItem& root, const std::string& label) {
  const MenuItem* item = childLabelled(root, label);
  return item ? item->intProp("toggle-state", -1) : -1;
}

// The choices under 我的班组 that are checked.
std::vector<std::string> checkedCrews(const MenuItem& root) {
  std::vector<std::string> checked;
  for (const char* choice : {"甲班", "丙班", "乙班", "不设"})
    if (toggleState(root, choice) == 1) checked.push_back(choice);
  return checked;
}

class TrayProcess : public ::testing::Test {
 protected:
  // The service the item registered with `watcher` first.
  std::string registration(Watcher& watcher) {
    EXPECT_TRUE(runMainLoopUntil([&] { return !watcher.registered.empty(); })) << "the item registers with the watcher";
    return watcher.registered.empty() ? std::string() : watcher.registered.front();
  }

  PrivateBus bus_;
  TestWidget widget_;  // no site: no lunar label
};

TEST_F(TrayProcess, RegistersWithTheWatcherAndShowsTodaysCrew) {
  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--crew", "乙班", "--at", "2026-12-17T09:00:00+08:00"});
  const std::string service = registration(watcher);
  const Peer reader(bus_.address());
  // Registered under the connection's unique name (GNOME's extension loses items registered under
  // a well-known one), which also owns the conventional name.
  const Variant owner =
      reader.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                  g_variant_new("(s)", ("org.kde.StatusNotifierItem-" + std::to_string(tray.pid()) + "-1").c_str()));
  ASSERT_TRUE(owner);
  const char* unique = nullptr;
  g_variant_get(owner.get(), "(&s)", &unique);
  EXPECT_EQ(service, unique);
  ASSERT_TRUE(service.starts_with(":")) << service;

  const auto props = properties(reader, service);
  // What a screen reader says for it, whichever of the three a host reads.
  for (const char* spoken : {"Title", "IconAccessibleDesc", "AttentionAccessibleDesc"})
    EXPECT_EQ(text(props, spoken), "今天乙班值班，周四，12月17日") << spoken;
  EXPECT_EQ(text(props, "Category"), "ApplicationStatus");
  EXPECT_EQ(text(props, "Status"), "NeedsAttention") << "乙班's own day";
  // The same icon by name, for hosts that draw names only (MATE), in the item's own folder.
  EXPECT_EQ(text(props, "IconName"), "vork-widget-yi");
  EXPECT_EQ(text(props, "AttentionIconName"), "vork-widget-yi-attention");
  const std::filesystem::path theme = widget_.home().runtimeDir() / "VORKWidget" / "icons";
  EXPECT_EQ(text(props, "IconThemePath"), theme.string());
  EXPECT_EQ(text(props, "XAyatanaLabel"), "乙班");
  const auto [title, body] = tooltip(props);
  EXPECT_EQ(title, "乙班 周四 12-17");
  EXPECT_EQ(body.substr(0, body.find('\n')), "乙班：今天值班");
  EXPECT_NE(body.find("12-18 周五 甲班"), std::string::npos) << body;

  ASSERT_TRUE(props.contains("IconPixmap"));
  GVariant* icons = props.at("IconPixmap").get();
  std::vector<int> sizes;
  for (gsize i = 0; i < g_variant_n_children(icons); ++i) {
    const Variant icon(g_variant_get_child_value(icons, i));
    gint32 width = 0, height = 0;
    GVariant* raw = nullptr;
    g_variant_get(icon.get(), "(ii@ay)", &width, &height, &raw);
    const Variant bytes(raw);
    gsize length = 0;
    const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes.get(), &length, 1));
    sizes.push_back(width);
    EXPECT_EQ(width, height);
    ASSERT_EQ(length, static_cast<gsize>(width * height * 4));
    // The first pixel is the card's ground, #16182A, opaque: A R G B in that order on the wire.
    EXPECT_EQ((std::vector<int>{argb[0], argb[1], argb[2], argb[3]}), (std::vector<int>{0xFF, 0x16, 0x18, 0x2A}))
        << width;
    // The named icon of this size has the pixmap's pixels (the 44-pixel one is hicolor's 22 at twice
    // the scale).
    const std::string size = width == 44 ? "22x22@2" : std::to_string(width) + "x" + std::to_string(width);
    const auto png = vork::testing::loadPngFrame(theme / "hicolor" / size / "apps" / "vork-widget-yi.png");
    ASSERT_TRUE(png) << "no PNG of " << width;
    ASSERT_EQ(png->width, width);
    std::size_t differing = 0;
    for (gsize p = 0; p < length / 4; ++p)
      if (argb[4 * p] != 0xFF ||
          png->rgb[p] != (std::uint32_t{argb[4 * p + 1]} << 16 | std::uint32_t{argb[4 * p + 2]} << 8 | argb[4 * p + 3]))
        ++differing;
    EXPECT_EQ(differing, 0u) << "pixels of the " << width << "-pixel PNG differ from the pixmap (or are not opaque)";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 44, 48, 64, 96}));
  // Plasma and Xfce show NeedsAttention by showing the attention icon: never the icon itself.
  ASSERT_TRUE(props.contains("AttentionIconPixmap"));
  GVariant* attention = props.at("AttentionIconPixmap").get();
  EXPECT_EQ(g_variant_n_children(attention), g_variant_n_children(icons));
  EXPECT_FALSE(g_variant_equal(attention, icons));
}

TEST_F(TrayProcess, WaitsForAWatcherAndRegistersAgainWhenItsOwnerChanges) {
  Peer observer(bus_.address());
  int& items =
      observer.count("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "org.kde.StatusNotifierItem-");
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"});
  // The item is on the bus, under its name, before any watcher is.
  ASSERT_TRUE(runMainLoopUntil([&] { return items > 0; }));

  Watcher first(bus_.address(), Takeover::no);
  const std::string service = registration(first);
  Watcher second(bus_.address(), Takeover::yes);  // the panel restarted
  ASSERT_TRUE(runMainLoopUntil([&] { return !second.registered.empty(); })) << "the new owner is told of the item";
  EXPECT_EQ(second.registered.front(), service);
  EXPECT_EQ(first.registered.size(), 1u);
}

TEST_F(TrayProcess, MenuListsTheWeekAndAClickOnACrewIsRemembered) {
  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"});
  const std::string service = registration(watcher);
  Peer reader(bus_.address());

  const MenuItem root = layout(reader, service);
  ASSERT_GE(root.children.size(), 8u);
  EXPECT_EQ(root.children[0].label(), "今天 乙班 周四 12-17");
  EXPECT_EQ(root.children[1].label(), "12-18 周五 甲班");
  EXPECT_EQ(root.children[6].label(), "12-23 周三 乙班");
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(root.children[static_cast<std::size_t>(i)].enabled()) << i;
  // The actions and the crews in the menu itself: Plasma opens no submenu of a tray's menu as wide
  // as the week's lines make it.
  std::vector<std::string> rest;
  for (std::size_t i = 7; i < root.children.size(); ++i) {
    EXPECT_TRUE(root.children[i].children.empty()) << root.children[i].label() << " has a submenu";
    if (!root.children[i].label().starts_with("<")) rest.push_back(root.children[i].label());
  }
  EXPECT_EQ(rest, (std::vector<std::string>{"打开 VORK", "桌面卡片", "我的班组", "甲班", "丙班", "乙班", "不设", "提醒",
                                            "退出"}));
  EXPECT_FALSE(childLabelled(root, "我的班组")->enabled()) << "a heading";
  const MenuItem* jia = childLabelled(root, "甲班");
  ASSERT_NE(jia, nullptr);
  // Check marks, which every host draws (LXQt draws no radio state), holding one choice of four.
  for (const char* choice : {"甲班", "丙班", "乙班", "不设"})
    EXPECT_EQ(text(childLabelled(root, choice)->props, "toggle-type"), "checkmark") << choice;
  EXPECT_EQ(checkedCrews(root), std::vector<std::string>{"不设"}) << "no crew remembered yet";

  int& statuses = reader.count(service, kItemInterface, "NewStatus");
  reader.call(service, kMenuPath, kMenuInterface, "Event",
              g_variant_new("(isvu)", jia->id, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_TRUE(waitForLayout(reader, service, [](const MenuItem& m) { return toggleState(m, "甲班") == 1; }))
      << "the menu shows the choice";
  EXPECT_EQ(checkedCrews(layout(reader, service)), std::vector<std::string>{"甲班"}) << "none unchecked";
  // Where a host's menu draws no toggle state at all (UKUI's), the heading says the choice.
  const MenuItem chosen = layout(reader, service);
  EXPECT_NE(childLabelled(chosen, "我的班组：甲班"), nullptr);
  EXPECT_EQ(readFile(configHome(widget_) / "VORKWidget" / "crew"), "甲班\n");
  // 甲班 works on the 18th: at 09:00 on its eve the item is still Active (the reminder's 20:00).
  EXPECT_EQ(text(properties(reader, service), "Status"), "Active");
  EXPECT_EQ(statuses, 0);
}

// A calendar subscribed for one crew's days follows the crew chosen in the menu, as the reminder
// does: the tray runs `calendar subscribe --crew` for it. Here no evolution-data-server can start on
// the bus, so that run says so on the tray's stderr, which is how the test sees it ran.
TEST_F(TrayProcess, ACalendarOfOneCrewFollowsTheChosenCrew) {
  const std::filesystem::path feed = widget_.home().dataHome() / "VORKWidget" / "calendar" / "vork.ics";
  std::filesystem::create_directories(feed.parent_path());
  vork::testing::writeFile(feed,
                           "BEGIN:VCALENDAR\r\nPRODID:-//vork.mirtal//VORKWidget//ZH\r\nX-WR-CALNAME:VORK 乙班\r\n"
                           "END:VCALENDAR\r\n");
  Watcher watcher(bus_.address(), Takeover::no);
  Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"}, {}, ChildErrors::kept);
  const std::string service = registration(watcher);
  const Peer reader(bus_.address());
  const MenuItem root = layout(reader, service);
  const MenuItem* jia = childLabelled(root, "甲班");
  ASSERT_NE(jia, nullptr);
  reader.call(service, kMenuPath, kMenuInterface, "Event",
              g_variant_new("(isvu)", jia->id, "clicked", g_variant_new_int32(0), 0u));
  EXPECT_TRUE(runMainLoopUntil([&] { return tray.errors().find("evolution-data-server") != std::string::npos; }, 20s))
      << tray.errors();
}

TEST_F(TrayProcess, StartsWithTheRememberedCrewUnlessOneIsGiven) {
  const struct {
    std::vector<std::string> args;
    const char* checked;  // the crew checked under 我的班组
  } cases[] = {
      {{"--at", "2026-12-17T09:00:00+08:00"}, "丙班"},                    // the remembered one
      {{"--at", "2026-12-17T09:00:00+08:00", "--crew", "乙班"}, "乙班"},  // --crew for this run
  };
  for (const auto& c : cases) {
    const TestWidget widget;
    std::filesystem::create_directories(configHome(widget) / "VORKWidget");
    std::ofstream(configHome(widget) / "VORKWidget" / "crew") << "丙班\n";
    Watcher watcher(bus_.address(), Takeover::no);
    const Tray tray(widget, bus_, c.args);
    const std::string service = registration(watcher);
    const Peer reader(bus_.address());
    const MenuItem root = layout(reader, service);
    for (const std::string crew : {"甲班", "丙班", "乙班", "不设"})
      EXPECT_EQ(toggleState(root, crew), crew == c.checked ? 1 : 0) << crew;
  }
}

// What stands at the tray's files is outside input: a FIFO there (a user's mistake, another
// program's) is named in one line and taken as no file, and the tray runs, and ends on SIGTERM.
TEST_F(TrayProcess, AFifoAmongItsFilesIsIgnoredInOneLine) {
  const std::filesystem::path crewFile = configHome(widget_) / "VORKWidget" / "crew";
  const std::filesystem::path timer = configHome(widget_) / "systemd" / "user" / "vork-remind.timer";
  for (const auto& fifo : {crewFile, timer}) {
    std::filesystem::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }
  Watcher watcher(bus_.address(), Takeover::no);
  Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"}, {}, ChildErrors::kept);
  const std::string service = registration(watcher);
  ASSERT_FALSE(service.empty()) << tray.errors();
  const Peer reader(bus_.address());
  EXPECT_EQ(toggleState(layout(reader, service), "不设"), 1) << "no crew chosen";
  const std::string errors = tray.errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
  for (const auto& fifo : {crewFile, timer})
    EXPECT_NE(errors.find("cannot read " + fifo.string() + ": it is not a regular file"), std::string::npos) << errors;
  EXPECT_EQ(tray.stop(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::is_fifo(crewFile)) << "left as it was";
}

TEST_F(TrayProcess, TheReminderItemSetsAndRemovesTheCrewsTimer) {
  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--crew", "乙班", "--at", "2026-12-17T09:00:00+08:00"});
  const std::string service = registration(watcher);
  Peer reader(bus_.address());
  const std::filesystem::path timer = configHome(widget_) / "systemd" / "user" / "vork-remind.timer";
  for (const bool on : {true, false}) {
    const MenuItem before = layout(reader, service);
    const MenuItem* reminder = childLabelled(before, "提醒");
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->intProp("toggle-state", -1), on ? 0 : 1);
    reader.call(service, kMenuPath, kMenuInterface, "Event",
                g_variant_new("(isvu)", reminder->id, "clicked", g_variant_new_int32(0), 0u));
    // The menu changes once `remind enable` (or `disable`) has ended.
    ASSERT_TRUE(waitForLayout(
        reader, service, [&](const MenuItem& m) { return toggleState(m, "提醒") == (on ? 1 : 0); }, 20s))
        << on;
    EXPECT_EQ(std::filesystem::exists(timer), on);
    if (on) {
      EXPECT_NE(readFile(timer).find("乙班"), std::string::npos) << readFile(timer);
    }
  }
}

// The tray starts with the session: a reminder an older version enabled (its service runs without
// --time) is brought up to date before the item appears.
TEST_F(TrayProcess, AtItsStartAnOlderReminderIsBroughtUpToDate) {
  const std::filesystem::path units = configHome(widget_) / "systemd" / "user";
  std::filesystem::create_directories(units);
  vork::testing::writeFile(units / "vork-remind.timer",
                           "# crew: 乙班\n[Timer]\nOnCalendar=*-*-* 21:15:00 Asia/Shanghai\n");
  vork::testing::writeFile(units / "vork-remind.service",
                           "[Service]\nExecStart=\"/gone/VORKWidget\" remind --crew 乙班\n");
  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"});
  registration(watcher);
  const std::string service = readFile(units / "vork-remind.service");
  EXPECT_NE(service.find(" remind --crew \"乙班\" --time 21:15\n"), std::string::npos) << service;
}

TEST_F(TrayProcess, IconTooltipAndMenuChangeTogetherAtShanghaiMidnight) {
  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--at", "2026-12-16T23:59:58+08:00"});
  const std::string service = registration(watcher);
  Peer reader(bus_.address());
  int& icons = reader.count(service, kItemInterface, "NewIcon");
  int& tooltips = reader.count(service, kItemInterface, "NewToolTip");
  int& titles = reader.count(service, kItemInterface, "NewTitle");
  int& layouts = reader.count(service, kMenuInterface, "LayoutUpdated");
  const auto before = properties(reader, service);
  EXPECT_EQ(text(before, "XAyatanaLabel"), "丙班");
  EXPECT_EQ(tooltip(before).first, "丙班 周三 12-16");
  EXPECT_EQ(text(before, "IconAccessibleDesc"), "今天丙班值班，周三，12月16日");

  ASSERT_TRUE(runMainLoopUntil([&] { return icons > 0 && tooltips > 0 && titles > 0 && layouts > 0; }))
      << icons << ' ' << tooltips << ' ' << titles << ' ' << layouts;
  const auto after = properties(reader, service);
  EXPECT_EQ(text(after, "XAyatanaLabel"), "乙班");
  EXPECT_EQ(text(after, "Title"), "今天乙班值班，周四，12月17日");
  EXPECT_EQ(text(after, "IconAccessibleDesc"), "今天乙班值班，周四，12月17日");
  EXPECT_EQ(tooltip(after).first, "乙班 周四 12-17");
  EXPECT_EQ(layout(reader, service).children[0].label(), "今天 乙班 周四 12-17");
  EXPECT_FALSE(g_variant_equal(before.at("IconPixmap").get(), after.at("IconPixmap").get()));
}

// A click on the icon opens VORK through its desktop entry, handing on the activation token that
// Plasma gives just before (ProvideXdgActivationToken), so that VORK may come to the front.
TEST_F(TrayProcess, AClickOnTheIconOpensVorkThroughItsDesktopEntry) {
  // A stand-in for VORK's installed entry: it writes what it was given into a FIFO that the test
  // waits on.
  const std::filesystem::path fifo = widget_.home().path() / "opened";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const vork::UniqueFd opened(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(opened);
  const std::filesystem::path applications = widget_.home().dataHome() / "applications";
  std::filesystem::create_directories(applications);
  // The entry's own quoting: $ and \ are escaped inside a quoted argument, and \ again in the file.
  std::ofstream(applications / "vork.mirtal.VORK.desktop")
      << "[Desktop Entry]\nType=Application\nName=VORK\nExec=/bin/sh -c \"echo opened "
         "\\\\$XDG_ACTIVATION_TOKEN \\\\$DESKTOP_STARTUP_ID > "
      << fifo.string() << "\"\n";

  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"});
  const std::string service = registration(watcher);
  const Peer reader(bus_.address());
  reader.call(service, kItemPath, kItemInterface, "ProvideXdgActivationToken", g_variant_new("(s)", "token-17"));
  reader.call(service, kItemPath, kItemInterface, "Activate", g_variant_new("(ii)", 0, 0));
  pollfd ready{opened.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10'000), 1) << "the entry's program ran";
  char text[64] = {};
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(opened.get(), text, sizeof text)))),
            "opened token-17 token-17\n");
}

// The test host's programs linked into `tree`/host, as a build folder holds them, with `app` as the
// build's VORK in `tree`/app: the tray's program there.
std::string buildFolder(const std::filesystem::path& tree, const std::string& app) {
  namespace fs = std::filesystem;
  fs::create_directories(tree / "host");
  fs::create_directories(tree / "app");
  for (const auto& entry : fs::directory_iterator(fs::path(WIDGET_TEST_HOST).parent_path())) {
    if (!entry.is_regular_file() || ::access(entry.path().c_str(), X_OK) != 0) continue;
    std::error_code linked;
    fs::create_hard_link(entry.path(), tree / "host" / entry.path().filename(), linked);
    if (linked) fs::copy_file(entry.path(), tree / "host" / entry.path().filename());
  }
  std::ofstream(tree / "app" / "VORK") << "#!/bin/sh\n" << app << "\n";
  fs::permissions(tree / "app" / "VORK", fs::perms::owner_all);
  return (tree / "host" / fs::path(WIDGET_TEST_HOST).filename()).string();
}

// From a build folder, where no desktop entry is installed, a click opens the build's own VORK with
// the host's token, and with none of the signals unblocked that the tray itself reads from its
// signalfd (or SIGTERM would not end VORK).
TEST_F(TrayProcess, FromABuildFolderAClickOpensThatBuildsVork) {
  const std::filesystem::path fifo = widget_.home().path() / "opened";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const vork::UniqueFd opened(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(opened);
  const std::string program = buildFolder(
      widget_.home().path() / "build",
      "echo opened $XDG_ACTIVATION_TOKEN $(sed -n 's/^SigBlk:\\t//p' /proc/$$/status) > '" + fifo.string() + "'");

  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"}, {}, ChildErrors::inherited, program);
  const std::string service = registration(watcher);
  const Peer reader(bus_.address());
  reader.call(service, kItemPath, kItemInterface, "ProvideXdgActivationToken", g_variant_new("(s)", "token-18"));
  reader.call(service, kItemPath, kItemInterface, "Activate", g_variant_new("(ii)", 0, 0));
  pollfd ready{opened.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10'000), 1) << "the build's VORK did not run";
  char text[64] = {};
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(opened.get(), text, sizeof text)))),
            "opened token-18 0000000000000000\n");
}

// With neither a desktop entry nor a build's VORK, 打开 VORK says so to the user.
TEST_F(TrayProcess, OpeningAVorkThatIsNotThereSaysSo) {
  Watcher watcher(bus_.address(), Takeover::no);
  NotificationService notifications(bus_.address());
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"}, {}, ChildErrors::kept);
  const std::string service = registration(watcher);
  Peer reader(bus_.address());
  const MenuItem* open = nullptr;
  const MenuItem root = layout(reader, service);
  ASSERT_NE(open = childLabelled(root, "打开 VORK"), nullptr);
  reader.call(service, kMenuPath, kMenuInterface, "Event",
              g_variant_new("(isvu)", open->id, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_TRUE(runMainLoopUntil([&] { return !notifications.received.empty(); }, 20s)) << "nobody was told";
  EXPECT_EQ(notifications.received.front().first, "无法打开 VORK：没有安装");
  EXPECT_NE(tray.errors().find("cannot open VORK: no vork.mirtal.VORK.desktop is installed"), std::string::npos)
      << tray.errors();
}

// Where the card cannot run (here: no display at all), the toggle does not claim it runs, the user
// reads what happened and what to do in a notification (in Chinese, the card's English line in the
// log), and the card that ended is reaped at once.
TEST_F(TrayProcess, ACardThatCannotRunLeavesTheToggleOffAndSaysWhy) {
  Watcher watcher(bus_.address(), Takeover::no);
  NotificationService notifications(bus_.address());
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"}, {}, ChildErrors::kept);
  const std::string service = registration(watcher);
  Peer reader(bus_.address());
  const MenuItem root = layout(reader, service);
  const MenuItem* card = childLabelled(root, "桌面卡片");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->intProp("toggle-state", -1), 0);
  reader.call(service, kMenuPath, kMenuInterface, "Event",
              g_variant_new("(isvu)", card->id, "clicked", g_variant_new_int32(0), 0u));

  ASSERT_TRUE(runMainLoopUntil([&] { return !notifications.received.empty(); }, 20s)) << "nobody was told";
  const auto& [summary, body] = notifications.received.front();
  EXPECT_EQ(summary, "桌面卡片未能打开：没有可用的显示");
  EXPECT_EQ(body, "请在图形桌面中登录后再打开。");
  EXPECT_TRUE(runMainLoopUntil([&] { return tray.errors().find("needs a display") != std::string::npos; }))
      << "the log lacks the card's line: " << tray.errors();
  EXPECT_TRUE(waitForLayout(reader, service, [](const MenuItem& m) { return toggleState(m, "桌面卡片") == 0; }));
  EXPECT_EQ(cardsStartedBy(tray.pid()), std::vector<std::string>{}) << "a card left unreaped";
}

// A card whose program is missing (a broken installation) is told as one to reinstall.
TEST_F(TrayProcess, ACardWhoseProgramIsMissingSaysToReinstall) {
  const std::filesystem::path tree = widget_.home().path() / "build";
  const std::string program = buildFolder(tree, "exit 0");
  std::filesystem::remove(tree / "host" / "VORKWidgetCard");
  Watcher watcher(bus_.address(), Takeover::no);
  NotificationService notifications(bus_.address());
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"}, {}, ChildErrors::kept, program);
  const std::string service = registration(watcher);
  Peer reader(bus_.address());
  const MenuItem root = layout(reader, service);
  const MenuItem* card = childLabelled(root, "桌面卡片");
  ASSERT_NE(card, nullptr);
  reader.call(service, kMenuPath, kMenuInterface, "Event",
              g_variant_new("(isvu)", card->id, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_TRUE(runMainLoopUntil([&] { return !notifications.received.empty(); }, 20s)) << "nobody was told";
  EXPECT_EQ(notifications.received.front().first, "桌面卡片程序无法启动");
  EXPECT_NE(tray.errors().find("VORKWidgetCard"), std::string::npos) << tray.errors();
}

// The toggle follows the display's one desktop card, whoever started it: it shows a card started by
// hand and ends it, and a card it starts itself keeps a second one away.
TEST_F(TrayProcess, TheToggleFollowsTheDisplaysOneCard) {
  const vork::testing::Xvfb x;
  const std::string display = "DISPLAY=" + x.display();
  std::vector<std::string> cardEnv = widget_.environment();
  cardEnv.push_back(display);
  ChildProcess byHand(
      {WIDGET_TEST_HOST, "show", "--desktop"},
      {.setEnv = cardEnv, .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"}, .output = vork::testing::ChildOutput::discarded});

  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget_, bus_, {"--at", "2026-12-17T09:00:00+08:00"}, {display});
  const std::string service = registration(watcher);
  Peer reader(bus_.address());
  const auto toggle = [&] {
    const MenuItem root = layout(reader, service);
    const MenuItem* card = childLabelled(root, "桌面卡片");
    ASSERT_NE(card, nullptr);
    reader.call(service, kMenuPath, kMenuInterface, "Event",
                g_variant_new("(isvu)", card->id, "clicked", g_variant_new_int32(0), 0u));
  };
  const auto shows = [&](int state) {
    return waitForLayout(
        reader, service, [state](const MenuItem& m) { return toggleState(m, "桌面卡片") == state; }, 20s);
  };

  ASSERT_TRUE(shows(1)) << "the card started by hand is not shown";
  toggle();
  EXPECT_EQ(byHand.exitWithin(20s), 0) << "the tray did not end the card started by hand";
  ASSERT_TRUE(shows(0));

  toggle();
  ASSERT_TRUE(shows(1)) << "the tray's own card is not shown";
  const vork::testing::XProbe probe(x.display());
  ASSERT_TRUE(probe.waitFor([&] { return probe.mappedTopLevel("vork.mirtal.VORKWidget").has_value(); }))
      << "the tray's card never showed";
  vork::testing::ProcessOptions options;
  options.setEnv = {display};
  options.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"};
  const auto second = widget_.run({"show", "--desktop"}, options);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("already runs"), std::string::npos) << second.out;
  toggle();
  EXPECT_TRUE(shows(0));
  EXPECT_TRUE(runMainLoopUntil([&] { return cardsStartedBy(tray.pid()).empty(); })) << "the tray's card left unreaped";
}

// The tray's answer comes from the program started afresh with its hidden command, never from a
// fork of a process whose GDBus threads run. A site that trickles bytes loses that download after
// the answer's time limit (two of the source's intervals, here a second each); the item stays.
TEST_F(TrayProcess, ItsAnswerChildIsTheProgramAfreshAndATricklingSiteCannotHoldIt) {
  vork::testing::TricklingSite site;
  const TestWidget widget(site.origin());
  Watcher watcher(bus_.address(), Takeover::no);
  const Tray tray(widget, bus_, {"--at", "2026-12-17T09:00:00+08:00"},
                  {"VORK_TEST_LUNAR_TIMEOUT=1", "http_proxy=", "HTTP_PROXY=", "all_proxy=", "ALL_PROXY="});
  const std::string service = registration(watcher);
  ASSERT_TRUE(site.waitForRequests(1)) << "the tray asks for the month";
  const auto children = vork::testing::childrenOf(tray.pid());
  ASSERT_EQ(children.size(), 1u) << "the child that downloads";
  EXPECT_NE(children[0].commandLine.find(" answer-child --clock-offset-ms "), std::string::npos)
      << children[0].commandLine;
  // Spawned, not forked: the leanest program of the widget, the bar's, beside the tray's.
  EXPECT_EQ(children[0].program,
            std::filesystem::canonical(std::filesystem::path(WIDGET_TEST_HOST).parent_path() / "VORKWidgetBar"));
  EXPECT_TRUE(site.waitForCutOffs(1)) << "the download outlived the time limit";
  const Peer reader(bus_.address());
  EXPECT_EQ(text(properties(reader, service), "Title"), "今天乙班值班，周四，12月17日") << "the item stays";
}

TEST_F(TrayProcess, WithoutASessionBusItSaysSoInOneLine) {
  vork::testing::ProcessOptions options;
  options.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"};
  const auto r = widget_.run({"tray"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("session bus"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(TrayProcess, BadInputIsAUsageError) {
  const vork::testing::UsageCase cases[] = {
      {{"tray", "--crew", "丁班"}, "丁班"},
      {{"tray", "--at", "yesterday"}, "yesterday"},
      {{"tray", "--format", "waybar"}, "--format"},
  };
  vork::testing::expectUsageErrors(widget_, cases);
}

}  // namespace
