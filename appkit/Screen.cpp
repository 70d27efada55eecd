#include "appkit/Screen.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "appkit/Display.h"
#include "base/Error.h"
#include "base/Handles.h"

namespace vork::appkit {

Rect Screen::mainBounds() {
  // applicationMain stops before any delegate runs when no display opens, and GTK keeps the one it
  // opened as the default until the process ends: a screen without one was asked for outside a
  // running application.
  GdkDisplay* display = gdk_display_get_default();
  if (!display) fatal("the screen was asked for before the toolkit opened a display");
  GListModel* monitors = gdk_display_get_monitors(display);
  const auto monitor = Ref<GdkMonitor>::adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)));
  if (!monitor) return {0, 0, 1024, 768};
  GdkRectangle area{};
  if (isX11Display(display))
    gdk_x11_monitor_get_workarea(monitor.get(), &area);
  else
    gdk_monitor_get_geometry(monitor.get(), &area);
  return {static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
          static_cast<double>(area.height)};
}

}  // namespace vork::appkit
