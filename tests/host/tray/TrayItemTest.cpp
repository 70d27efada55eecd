// The item's properties and change signals on a private session bus, the item in this process
// (TrayItem on a connection of its own) and the test reading it as a host does.
#include "host/tray/TrayItem.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "BusPeer.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"

namespace {

using vork::host::TrayItem;
using vork::host::TrayLook;
using vork::testing::Peer;
using vork::testing::PrivateBus;
using vork::testing::runMainLoopUntil;
using vork::testing::Variant;

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// The item in this process, on a connection of its own.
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
    auto created = TrayItem::create({}, bus_);
    if (!created) throw std::runtime_error(created.error().what);
    item = std::move(*created);
  }
  ~Item() {
    item.reset();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  std::string uniqueName() const { return g_dbus_connection_get_unique_name(bus_); }

  std::unique_ptr<TrayItem> item;

 private:
  GDBusConnection* bus_ = nullptr;
};

// A text property of the item, read asynchronously with the main loop running: the item that
// answers is served on this very thread.
std::string textProperty(const Peer& peer, const std::string& service, const char* name) {
  struct Answer {
    bool done = false;
    GVariant* reply = nullptr;
  } answer;
  g_dbus_connection_call(
      peer.get(), service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kItemInterface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& a = *static_cast<Answer*>(data);
        a.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        a.done = true;
      },
      &answer);
  EXPECT_TRUE(runMainLoopUntil([&] { return answer.done; })) << name << " answered";
  if (!answer.reply) return "<none>";
  const Variant reply(answer.reply);
  const Variant value(g_variant_get_child_value(reply.get(), 0));
  const Variant inner(g_variant_get_variant(value.get()));
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_STRING)) return "<not a text>";
  return g_variant_get_string(inner.get(), nullptr);
}

TrayLook lookOf(const char* label, const char* spoken) {
  TrayLook look;
  look.texts.label = label;
  look.texts.spoken = spoken;
  return look;
}

// The lunar label can arrive after the day's icon: the sentence changes alone. Hosts read the
// accessible descriptions again only with the icon's signals (they have none of their own), so
// those come too, and NewTitle for the Title.
TEST(TrayItem, ANewSentenceIsAnnouncedWithTheIconsAndTheTitlesSignals) {
  const PrivateBus bus;
  const Item item(bus);
  Peer reader(bus.address());
  const std::string service = item.uniqueName();
  EXPECT_EQ(textProperty(reader, service, "Title"), "VORK") << "before the first look";

  item.item->show(lookOf("乙班", "今天乙班值班，周四，12月17日"));
  int& titles = reader.count(service, kItemInterface, "NewTitle");
  int& icons = reader.count(service, kItemInterface, "NewIcon");
  int& attentionIcons = reader.count(service, kItemInterface, "NewAttentionIcon");
  int& labels = reader.count(service, kItemInterface, "XAyatanaNewLabel");
  // A round trip after the subscriptions: the bus has their match rules before anything is sent.
  for (const char* name : {"Title", "IconAccessibleDesc", "AttentionAccessibleDesc"})
    EXPECT_EQ(textProperty(reader, service, name), "今天乙班值班，周四，12月17日") << name;

  item.item->show(lookOf("乙班", "今天乙班值班，周四，12月17日，冬月初九"));
  ASSERT_TRUE(runMainLoopUntil([&] { return titles > 0 && icons > 0 && attentionIcons > 0; }))
      << titles << ' ' << icons << ' ' << attentionIcons;
  for (const char* name : {"Title", "IconAccessibleDesc", "AttentionAccessibleDesc"})
    EXPECT_EQ(textProperty(reader, service, name), "今天乙班值班，周四，12月17日，冬月初九") << name;
  EXPECT_EQ(labels, 0) << "the label did not change";
}

}  // namespace
