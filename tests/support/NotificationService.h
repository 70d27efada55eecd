#pragma once

// The desktop's notification service as a test plays it, on a private session bus.
#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

#include "BusPeer.h"

namespace vork::testing {

// A stand-in notification service: owns org.freedesktop.Notifications on a connection of its own
// and keeps the summary and body of every Notify call.
class NotificationService {
 public:
  explicit NotificationService(const std::string& address) : peer_(address) {
    static const char* kXml = R"(<node><interface name="org.freedesktop.Notifications"><method name="Notify">
        <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
      </method></interface></node>)";
    node_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args,
           GDBusMethodInvocation* invocation, gpointer self) {
          const char* summary = nullptr;
          const char* body = nullptr;
          g_variant_get(args, "(&su&s&s&sas@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body, nullptr, nullptr,
                        nullptr);
          static_cast<NotificationService*>(self)->received.emplace_back(summary, body);
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(peer_.get(), "/org/freedesktop/Notifications", node_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    peer_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
               g_variant_new("(su)", "org.freedesktop.Notifications", 4u));
  }
  ~NotificationService() { g_dbus_node_info_unref(node_); }

  std::vector<std::pair<std::string, std::string>> received;  // summary, body

 private:
  Peer peer_;
  GDBusNodeInfo* node_ = nullptr;
};

}  // namespace vork::testing
