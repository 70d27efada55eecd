#pragma once

#include <optional>
#include <string>

#include "host/Reminder.h"

namespace vork::host {

// Sends one notification through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications.Notify), as VORK with the app's icon. Nothing when it was
// delivered; otherwise what went wrong, in one line (no session bus, no notification service).
std::optional<std::string> sendNotification(const Notification& notification);

}  // namespace vork::host
