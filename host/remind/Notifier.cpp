/*
 * Delivers a notification as a D-Bus Notify call, in two ways that share one parameter builder.
 * The first gets the session bus itself, blocks until the reply and returns failures to its
 * caller. The second uses the caller's bus and returns at once; its outcome reaches a callback
 * later, when the main context that made the call is iterated.
 */
#include "host/remind/Notifier.h"

#include <gio/gio.h>

#include <cstdio>

#include "base/Handles.h"

namespace vork::host {
namespace {

constexpr const char* kAppName = "VORK";
constexpr const char* kAppId = "vork.mirtal.VORK";  // its icon and its desktop entry
constexpr int kCallTimeoutMs = 10'000;

// Notify's parameters (app_name, replaces_id, app_icon, summary, body, actions, hints,
// expire_timeout), as a floating reference that the call takes over.
GVariant* notifyParameters(const Notification& notification) {
  GVariantBuilder actions;
  // The type is given up front because no action is ever added, and an empty array has no element
  // to infer it from.
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kAppId));
  g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("x-vork.shift"));
  // Passing the builders' addresses ends them and takes their contents, so neither is cleared
  // here. The 0 replaces no earlier notification, and -1 leaves the expiry to the service.
  return g_variant_new("(susssasa{sv}i)", kAppName, 0u, kAppId, notification.summary.c_str(), notification.body.c_str(),
                       &actions, &hints, -1);
}

}  // namespace

Result<> sendNotification(const Notification& notification) {
  GError* rawError = nullptr;
  const auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
  if (!bus) {
    const auto error = adoptUnique(rawError);
    return fail(Error::failure("no session bus to send the reminder on", error ? error->message : "unknown error"));
  }

  GVariant* parameters = notifyParameters(notification);
  // `rawError` is still null here, as GLib requires on entry, because a failed bus lookup has
  // already returned. A reply that is not of type (u) counts as a failure too; the id in a good
  // one is dropped.
  const auto reply = adoptUnique(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &rawError));
  if (!reply) {
    const auto error = adoptUnique(rawError);
    return fail(Error::failure("no notification service on the session bus", error ? error->message : "unknown error"));
  }
  return {};
}

void postNotification(GDBusConnection* bus, const Notification& notification) {
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      notifyParameters(notification), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GError* raw = nullptr;
        // The finish call yields either a reply or an error, so `error` is set whenever the branch
        // below reads its message.
        const auto reply = adoptUnique(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        const auto error = adoptUnique(raw);
        if (!reply)
          std::fprintf(stderr, "VORKWidget: no notification service on the session bus: %s\n", error->message);
      },
      nullptr);
}

}  // namespace vork::host
