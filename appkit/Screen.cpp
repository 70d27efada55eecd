#include "appkit/Screen.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "base/Handles.h"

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
  const auto monitor = Ref<GdkMonitor>::adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)));
  if (!monitor) return {0, 0, 1024, 768};
  GdkRectangle area{};
  if (isX11(display))
    gdk_x11_monitor_get_workarea(monitor.get(), &area);
  else
    gdk_monitor_get_geometry(monitor.get(), &area);
  return {static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
          static_cast<double>(area.height)};
}

}  // namespace vork::appkit
