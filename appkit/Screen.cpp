#include "appkit/Screen.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace vork::appkit {

namespace {

bool isX11(GdkDisplay* display) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  return GDK_IS_X11_DISPLAY(display);
#pragma GCC diagnostic pop
}

}  // namespace

Rect Screen::mainBounds() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) {
    std::fputs("VORK: no display\n", stderr);
    std::exit(2);
  }
  GListModel* monitors = gdk_display_get_monitors(display);
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  if (!monitor) return {0, 0, 1024, 768};
  GdkRectangle area{};
  if (isX11(display))
    gdk_x11_monitor_get_workarea(monitor, &area);
  else
    gdk_monitor_get_geometry(monitor, &area);
  g_object_unref(monitor);
  return {area.x, area.y, area.width, area.height};
}

}  // namespace vork::appkit
