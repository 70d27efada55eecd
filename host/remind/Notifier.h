#pragma once

#include "base/Error.h"
#include "host/remind/Reminder.h"

typedef struct _GDBusConnection GDBusConnection;

namespace vork::host {

// Sends one notification through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications.Notify), as VORK with the app's icon. Fails when there is no
// session bus or no notification service on it.
Result<> sendNotification(const Notification& notification);

// The same on `bus` without waiting for the service's answer, for a program that runs GLib's main
// loop (the tray): a notification that cannot be shown is said on stderr.
void postNotification(GDBusConnection* bus, const Notification& notification);

}  // namespace vork::host
