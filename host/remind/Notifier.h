#pragma once

#include "base/Error.h"
#include "host/remind/Reminder.h"

namespace vork::host {

// Sends one notification through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications.Notify), as VORK with the app's icon. Fails when there is no
// session bus or no notification service on it.
Result<> sendNotification(const Notification& notification);

}  // namespace vork::host
