#include "appkit/Display.h"

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <string>

namespace vork::appkit {

bool isX11Display(GdkDisplay* display) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  return GDK_IS_X11_DISPLAY(display);
#pragma GCC diagnostic pop
}

namespace {

bool isWaylandDisplay(GdkDisplay* display) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  return GDK_IS_WAYLAND_DISPLAY(display);
#pragma GCC diagnostic pop
}

// An activation token from whoever started us (a tray's click passes the one its host gave). GTK
// 4.8 takes a DESKTOP_STARTUP_ID by itself as it loads, but not xdg-activation's
// XDG_ACTIVATION_TOKEN: the display carries it, so that the window it raises next (ours, or that of
// the instance this start hands over to) comes to the front with it. Programs we start must not
// take it again.
void takeActivationToken(GdkDisplay* display) {
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  if (token && *token) {
    if (isX11Display(display))
      gdk_x11_display_set_startup_notification_id(display, token);
    else if (isWaylandDisplay(display))
      gdk_wayland_display_set_startup_notification_id(display, token);
  }
  g_unsetenv("XDG_ACTIVATION_TOKEN");
}

}  // namespace

Result<> openDisplayAs(std::string_view appId) {
  const std::string id(appId);
  if (!id.empty()) g_set_prgname(id.c_str());
  // Not bad input: the program was started where it cannot show anything.
  if (!gtk_init_check()) return fail(Error::failure("cannot open a display", "set DISPLAY or WAYLAND_DISPLAY"));
  GdkDisplay* display = gdk_display_get_default();
  if (!display) fatal("GTK opened no display, yet said it had");
  if (isX11Display(display) && !id.empty()) gdk_x11_display_set_program_class(display, id.c_str());
  takeActivationToken(display);
  return {};
}

}  // namespace vork::appkit
