// The item's registration on a private session bus, the item in this process (TrayItem on a
// connection of its own) and the test playing the rest of the session: a panel's host that only
// names itself (UKUI), a real watcher that asks for the name later, a watcher whose host nobody
// reads for, or one that drops the item.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BusPeer.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"
#include "host/tray/TrayItem.h"

namespace {

using namespace std::chrono_literals;
using vork::host::TrayHosting;
using vork::host::TrayItem;
using vork::testing::Peer;
using vork::testing::PrivateBus;
using vork::testing::runMainLoopUntil;
using vork::testing::Variant;

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// RequestName's flags and answers (the numbers the bus daemon uses).
constexpr guint32 kAllowReplacement = 1, kReplaceExisting = 2, kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1, kInQueue = 2;

guint32 requestName(const Peer& peer, const std::string& name, guint32 flags) {
  const Variant reply = peer.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", name.c_str(), flags));
  guint32 answer = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &answer);
  return answer;
}

// The name's owner, "" for none.
std::string ownerOf(const Peer& peer, const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(
      peer.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return {};
  const Variant owned(reply);
  const char* owner = nullptr;
  g_variant_get(owned.get(), "(&s)", &owner);
  return owner;
}

// A method call's reply, or none when it failed: asynchronous, the main loop run meanwhile, since the item that
// answers it may be in this thread (a synchronous call would wait on the very loop that answers).
Variant callWaiting(const Peer& peer, const char* service, const char* path, const char* interface, const char* method,
                    GVariant* args) {
  struct Answer {
    bool done = false;
    GVariant* reply = nullptr;
  } answer;
  g_dbus_connection_call(
      peer.get(), service, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& a = *static_cast<Answer*>(data);
        a.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        a.done = true;
      },
      &answer);
  EXPECT_TRUE(runMainLoopUntil([&] { return answer.done; })) << method << " answered";
  return Variant(answer.reply);
}

// A property of whoever owns the watcher's name.
Variant watcherProperty(const Peer& peer, const char* name) {
  const Variant reply = callWaiting(peer, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", kWatcherName, name));
  if (!reply) return {};
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return Variant(value);
}

std::vector<std::string> registeredItems(const Peer& peer) {
  std::vector<std::string> items;
  const Variant list = watcherProperty(peer, "RegisteredStatusNotifierItems");
  if (!list) return items;
  GVariantIter iter;
  g_variant_iter_init(&iter, list.get());
  for (const char* item = nullptr; g_variant_iter_next(&iter, "&s", &item);) items.emplace_back(item);
  return items;
}

// The item in this process, on a connection of its own, and what it tells of its hosting.
class Item {
 public:
  explicit Item(const PrivateBus& bus) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) throw std::runtime_error(error->message);
    auto created = TrayItem::create({.hosting = [this](TrayHosting h) { told.push_back(h); }}, bus_);
    if (!created) throw std::runtime_error(created.error().what);
    item_ = std::move(*created);
    item_->registerWithWatchers();
  }
  ~Item() {
    item_.reset();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  std::string uniqueName() const { return g_dbus_connection_get_unique_name(bus_); }

  std::vector<TrayHosting> told;

 private:
  GDBusConnection* bus_ = nullptr;
  std::unique_ptr<TrayItem> item_;
};

// What the item told, for a failure's message.
std::string said(const std::vector<TrayHosting>& told) {
  std::string out;
  for (const TrayHosting h : told) out += h == TrayHosting::hosted ? "hosted " : "unhosted ";
  return out;
}

enum class Reads { yes, no };
enum class Host { registered, none };  // what the watcher's IsStatusNotifierHostRegistered says

// A panel's watcher: takes the name with `flags`, records each registration and, as a host would,
// reads the item's Id after it (or not).
class PanelWatcher {
 public:
  PanelWatcher(const PrivateBus& bus, Reads reads, Host host = Host::registered)
      : peer_(bus.address()), reads_(reads), host_(host) {
    static const char* kXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
        <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
        <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
        <signal name="StatusNotifierHostRegistered"/>
      </interface></node>)";
    node_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection* connection, const char*, const char*, const char*, const char*, GVariant* args,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto& w = *static_cast<PanelWatcher*>(self);
          const char* service = nullptr;
          g_variant_get(args, "(&s)", &service);
          w.registered.emplace_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
          if (w.reads_ == Reads::yes)
            g_dbus_connection_call(connection, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"), nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer self) {
          return g_variant_new_boolean(static_cast<PanelWatcher*>(self)->host_ == Host::registered);
        },
        nullptr,
        {}};
    g_dbus_connection_register_object(peer_.get(), kWatcherPath, node_->interfaces[0], &vtable, this, nullptr, nullptr);
  }
  ~PanelWatcher() { g_dbus_node_info_unref(node_); }

  guint32 takeName(guint32 flags) { return requestName(peer_, kWatcherName, flags); }
  const Peer& peer() const { return peer_; }

  // A host came: the property says so, and the signal tells it.
  void hostCame() {
    host_ = Host::registered;
    emit("StatusNotifierHostRegistered", nullptr);
  }
  void emit(const char* signal, GVariant* args) {
    g_dbus_connection_emit_signal(peer_.get(), nullptr, kWatcherPath, kWatcherName, signal, args, nullptr);
  }

  std::vector<std::string> registered;

 private:
  Peer peer_;
  Reads reads_;
  Host host_;
  GDBusNodeInfo* node_ = nullptr;
};

enum class HostComes { beforeTheItem, afterTheItem };

struct OwnWatcherCase {
  const char* name;
  HostComes host;
  std::vector<TrayHosting> told;  // once the tray's own watcher has the item
};

void PrintTo(const OwnWatcherCase& c, std::ostream* out) { *out << c.name; }

class TrayOwnWatcher : public ::testing::TestWithParam<OwnWatcherCase> {};

// UKUI: the panel names a host and brings no watcher. The tray serves the watcher, lists its own
// item there, and says that a panel hosts it; when the host leaves, that it no longer does.
TEST_P(TrayOwnWatcher, AHostWithoutAWatcherGetsTheTraysOwn) {
  const OwnWatcherCase& c = GetParam();
  const PrivateBus bus;
  Peer panel(bus.address());
  const std::string host = "org.kde.StatusNotifierHost-4242";
  if (c.host == HostComes::beforeTheItem) {
    ASSERT_EQ(requestName(panel, host, kDoNotQueue), kPrimaryOwner);
  }
  Item item(bus);
  if (c.host == HostComes::afterTheItem) {
    ASSERT_TRUE(runMainLoopUntil([&] { return !item.told.empty(); })) << "the tray says it is unhosted";
    ASSERT_EQ(requestName(panel, host, kDoNotQueue), kPrimaryOwner);
  }

  const std::string listed = item.uniqueName() + "/StatusNotifierItem";
  ASSERT_TRUE(runMainLoopUntil([&] { return registeredItems(panel) == std::vector<std::string>{listed}; }))
      << "the tray's watcher lists its item";
  EXPECT_EQ(ownerOf(panel, kWatcherName), item.uniqueName());
  ASSERT_TRUE(runMainLoopUntil([&] { return item.told.size() == c.told.size(); }));
  EXPECT_EQ(item.told, c.told) << said(item.told);

  // An item of another program's, by Ayatana's object path, forgotten when its program leaves.
  {
    Peer other(bus.address());
    callWaiting(other, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                g_variant_new("(s)", "/org/ayatana/NotificationItem/other"));
    EXPECT_EQ(registeredItems(panel).size(), 2u);
  }
  EXPECT_TRUE(runMainLoopUntil([&] { return registeredItems(panel).size() == 1u; })) << "the gone item is forgotten";

  // The host leaves: the tray's watcher says no host is registered, and the tray says unhosted.
  panel.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
             g_variant_new("(s)", host.c_str()));
  ASSERT_TRUE(runMainLoopUntil([&] { return item.told.size() == c.told.size() + 1; }));
  EXPECT_EQ(item.told.back(), TrayHosting::unhosted);
  const Variant hosted = watcherProperty(panel, "IsStatusNotifierHostRegistered");
  ASSERT_TRUE(hosted);
  EXPECT_FALSE(g_variant_get_boolean(hosted.get()));
}

const OwnWatcherCase kOwnWatcherCases[] = {
    // The panel was there first: hosted is the first word, never unhosted before it.
    {"HostFirst", HostComes::beforeTheItem, {TrayHosting::hosted}},
    // The tray started alone (unhosted), then the panel came: the name is taken then.
    {"HostLater", HostComes::afterTheItem, {TrayHosting::unhosted, TrayHosting::hosted}},
};
INSTANTIATE_TEST_SUITE_P(Cases, TrayOwnWatcher, ::testing::ValuesIn(kOwnWatcherCases),
                         [](const ::testing::TestParamInfo<OwnWatcherCase>& p) { return std::string(p.param.name); });

struct TakeoverCase {
  const char* name;
  guint32 flags;   // the real watcher's RequestName
  guint32 answer;  // what the bus answers it at once
};

void PrintTo(const TakeoverCase& c, std::ostream* out) { *out << c.name; }

class TrayWatcherTakeover : public ::testing::TestWithParam<TakeoverCase> {};

// A real watcher comes while the tray serves one: it gets the name, and the item registers with it.
TEST_P(TrayWatcherTakeover, TheTraysWatcherHandsTheNameOver) {
  const TakeoverCase& c = GetParam();
  const PrivateBus bus;
  Peer host(bus.address());
  ASSERT_EQ(requestName(host, "org.kde.StatusNotifierHost-4242", kDoNotQueue), kPrimaryOwner);
  Item item(bus);
  ASSERT_TRUE(runMainLoopUntil([&] { return ownerOf(host, kWatcherName) == item.uniqueName(); }))
      << "the tray serves the watcher";

  PanelWatcher real(bus, Reads::yes);
  ASSERT_EQ(real.takeName(c.flags), c.answer);
  // A panel names itself once it has asked for the watcher's name: the tray looks at the queue then.
  requestName(real.peer(), "org.example.Panel", kDoNotQueue);
  ASSERT_TRUE(runMainLoopUntil([&] { return !real.registered.empty(); })) << "the item registers with the real one";
  EXPECT_EQ(real.registered.front(), item.uniqueName());
  EXPECT_EQ(ownerOf(host, kWatcherName), g_dbus_connection_get_unique_name(real.peer().get()));
  EXPECT_TRUE(runMainLoopUntil([&] { return !item.told.empty() && item.told.back() == TrayHosting::hosted; }))
      << said(item.told);
}

const TakeoverCase kTakeoverCases[] = {
    // Asks to replace (GLib's G_BUS_NAME_OWNER_FLAGS_REPLACE): takes it at once.
    {"Replaces", kReplaceExisting, kPrimaryOwner},
    // Waits in the queue (GLib's default flags): given it when the tray sees the queue.
    {"Queues", 0, kInQueue},
};
INSTANTIATE_TEST_SUITE_P(Cases, TrayWatcherTakeover, ::testing::ValuesIn(kTakeoverCases),
                         [](const ::testing::TestParamInfo<TakeoverCase>& p) { return std::string(p.param.name); });

// Xfce's panel is a watcher with a host: the first word is hosted. A watcher without a host is
// unhosted until its host comes.
TEST(TrayHosting, FollowsTheWatchersHost) {
  const PrivateBus bus;
  {
    PanelWatcher xfce(bus, Reads::yes, Host::registered);
    ASSERT_EQ(xfce.takeName(kDoNotQueue), kPrimaryOwner);
    Item item(bus);
    ASSERT_TRUE(runMainLoopUntil([&] { return !item.told.empty(); }));
    EXPECT_EQ(item.told, std::vector<TrayHosting>{TrayHosting::hosted});
  }
  PanelWatcher bare(bus, Reads::yes, Host::none);
  ASSERT_EQ(bare.takeName(kDoNotQueue), kPrimaryOwner);
  Item item(bus);
  ASSERT_TRUE(runMainLoopUntil([&] { return !item.told.empty(); }));
  EXPECT_EQ(item.told, std::vector<TrayHosting>{TrayHosting::unhosted});
  bare.hostCame();
  ASSERT_TRUE(runMainLoopUntil([&] { return item.told.size() == 2; }));
  EXPECT_EQ(item.told.back(), TrayHosting::hosted);
}

// A registration nobody reads for is made again; so is one the watcher drops while the item runs
// (GNOME's extension drops an item whose first reading failed, and waits for it to come again).
TEST(TrayRegistration, UnreadOrDroppedIsMadeAgain) {
  const PrivateBus bus;
  PanelWatcher silent(bus, Reads::no);
  ASSERT_EQ(silent.takeName(kDoNotQueue | kAllowReplacement), kPrimaryOwner);
  Item item(bus);
  ASSERT_TRUE(runMainLoopUntil([&] { return silent.registered.size() >= 2; }, 10s)) << "registered again";
  EXPECT_EQ(silent.registered[0], silent.registered[1]);

  PanelWatcher gnome(bus, Reads::yes);
  ASSERT_EQ(gnome.takeName(kReplaceExisting), kPrimaryOwner);
  ASSERT_TRUE(runMainLoopUntil([&] { return gnome.registered.size() == 1; }));
  gnome.emit("StatusNotifierItemUnregistered",
             g_variant_new("(s)", (item.uniqueName() + "@/StatusNotifierItem").c_str()));
  EXPECT_TRUE(runMainLoopUntil([&] { return gnome.registered.size() == 2; })) << "registered again when dropped";
}

}  // namespace
