// A stand-in for the desktop's notification service: owns org.freedesktop.Notifications on the
// session bus it is given, appends each Notify call to the file named by its argument as one JSON
// line, and prints "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

// GDBus checks incoming calls against this XML before dispatch, so onCall sees just these two
// methods, with arguments of the declared types.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

const char* gRecordFile = nullptr;
guint gCalls = 0;

// Runs from the main loop, one call at a time, so the globals need no lock. Whatever is not
// GetCapabilities is handled as Notify.
void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    return;
  }
  const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  guint32 replaces = 0;
  gint32 timeout = 0;
  GVariant* actions = nullptr;
  GVariant* hints = nullptr;
  // "&s" borrows strings from parameters, while "@" takes new references to actions and hints,
  // which have to be released below.
  g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                &timeout);
  const gchar* entry = nullptr;
  // entry points into hints and stays null if the hint is absent or not a string, so hints is
  // released only after the JSON has copied it.
  g_variant_lookup(hints, "desktop-entry", "&s", &entry);
  nlohmann::json call = {
      {"app", app}, {"icon", icon}, {"summary", summary}, {"body", body}, {"desktopEntry", entry ? entry : ""}};
  g_variant_unref(actions);
  g_variant_unref(hints);
  // The temporary stream closes at the end of this statement, so the line is in the file before
  // the caller gets its reply.
  std::ofstream(gRecordFile, std::ios::app) << call.dump() << "\n";
  // Incremented first, so ids start at 1; the notification protocol does not allow 0.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++gCalls));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gRecordFile = argv[1];
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "recorder: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
  // Registered before the name is requested, so a client that finds the name also finds the
  // object.
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  // Exits with status 3 if the name is refused or later lost.
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::puts("ready");
        // A piped stdout is block-buffered, and without the flush a parent waiting for the line
        // would not see it.
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const gchar*, gpointer) { std::exit(3); }, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
