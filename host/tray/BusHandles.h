#pragma once

// The GDBus handles that the tray's bus objects own (see base/Handles.h): the parsed
// introspection that an object is registered with.
#include <gio/gio.h>

#include "base/Handles.h"

namespace vork {
template <>
struct FreeTraits<GDBusNodeInfo> {
  static void free(GDBusNodeInfo* p) { g_dbus_node_info_unref(p); }
};
}  // namespace vork
