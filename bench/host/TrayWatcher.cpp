// A stand-in org.kde.StatusNotifierWatcher for the tray's benchmark: it owns the watcher's name on
// the session bus and prints, one line each and at once, "registered SERVICE" for every item that
// registers and "NewIcon UNIX_MS" for every NewIcon signal an item sends (the wall clock when it
// came), so that a script can time the icon's change after midnight.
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

void onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args,
            GDBusMethodInvocation* invocation, gpointer) {
  const char* service = nullptr;
  g_variant_get(args, "(&s)", &service);
  std::printf("registered %s\n", service);
  std::fflush(stdout);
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
