#include "PointerClick.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace vork::testing {

bool clickThroughX(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  if (!GDK_IS_X11_DISPLAY(display)) return false;
#pragma GCC diagnostic pop
  // GDK's own connection: its error handling stays as GDK set it up.
  Display* x = gdk_x11_display_get_xdisplay(display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x, &event, &error, &major, &minor)) return false;

  GtkNative* native = gtk_widget_get_native(widget);
  const graphene_point_t middle{static_cast<float>(gtk_widget_get_width(widget)) / 2,
                                static_cast<float>(gtk_widget_get_height(widget)) / 2};
  graphene_point_t inNative{};
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &middle, &inNative)) return false;
  double surfaceX = 0, surfaceY = 0;  // the native's origin within its surface (its shadow, say)
  gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(x, gdk_x11_surface_get_xid(gtk_native_get_surface(native)), DefaultRootWindow(x),
                        static_cast<int>(inNative.x + surfaceX), static_cast<int>(inNative.y + surfaceY), &rootX,
                        &rootY, &child);
  XTestFakeMotionEvent(x, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  return true;
}

}  // namespace vork::testing
