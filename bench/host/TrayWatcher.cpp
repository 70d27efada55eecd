// A stand-in org.kde.StatusNotifierWatcher for the tray's benchmark: it owns the watcher's name on
// the session bus and prints, one line each and at once, "registered SERVICE" for every item that
// registers and "NewIcon UNIX_MS" for every NewIcon signal an item sends (the wall clock when it
// came), so that a script can time the icon's change after midnight. It reads each item's
// properties once it registers, as a panel does: an item that nobody reads registers again.
#include <gio/gio.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr const char* kXml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
</interface></node>)xml";

long long wallMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void onCall(GDBusConnection* bus, const char* sender, const char*, const char*, const char*, GVariant* args,
            GDBusMethodInvocation* invocation, gpointer) {
  const char* service = nullptr;
  g_variant_get(args, "(&s)", &service);
  std::printf("registered %s\n", service);
  std::fflush(stdout);
  // A bus name, or an object path on the caller's connection.
  const bool path = service[0] == '/';
  g_dbus_connection_call(
      bus, path ? sender : service, path ? service : "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
      g_variant_new("(s)", "org.kde.StatusNotifierItem"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) g_variant_unref(reply);
      },
      nullptr);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void onNewIcon(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer) {
  std::printf("NewIcon %lld\n", wallMillis());
  std::fflush(stdout);
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "tray_watcher: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  g_dbus_connection_signal_subscribe(bus, nullptr, "org.kde.StatusNotifierItem", "NewIcon", nullptr, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, onNewIcon, nullptr, nullptr);
  g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                               nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
