#include "appkit/Display.h"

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

Result<> openDisplayAs(std::string_view appId) {
  const std::string id(appId);
  if (!id.empty()) g_set_prgname(id.c_str());
  // Not bad input: the program was started where it cannot show anything.
  if (!gtk_init_check()) return fail(Error::failure("cannot open a display", "set DISPLAY or WAYLAND_DISPLAY"));
  if (GdkDisplay* display = gdk_display_get_default(); display && isX11Display(display) && !id.empty())
    gdk_x11_display_set_program_class(display, id.c_str());
  return {};
}

}  // namespace vork::appkit
