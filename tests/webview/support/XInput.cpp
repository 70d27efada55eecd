/*
 * Sends key chords and button clicks through XTest, aimed at the middle of a GTK widget. Every
 * check that can fail comes before the first request that changes anything, so a false return
 * means no focus, pointer or input was touched. After the checks, focus and pointer are set before
 * the input goes out.
 */
#include "XInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

namespace vork::testing {

namespace {

// XTest takes keycodes, which depend on the server's keyboard mapping, so the keysyms are looked
// up first. The modifier goes down first and up last, so the key is pressed and released while it
// is held.
void tapKey(Display* x, KeySym modifier, KeySym key) {
  const KeyCode mod = XKeysymToKeycode(x, modifier);
  const KeyCode code = XKeysymToKeycode(x, key);
  XTestFakeKeyEvent(x, mod, True, CurrentTime);
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  XTestFakeKeyEvent(x, mod, False, CurrentTime);
}

void clickButton(Display* x, unsigned int button) {
  XTestFakeButtonEvent(x, button, True, CurrentTime);
  XTestFakeButtonEvent(x, button, False, CurrentTime);
}

}  // namespace

bool sendThroughX(GtkWidget* widget, XInput input) {
  GdkDisplay* display = gtk_widget_get_display(widget);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  if (!GDK_IS_X11_DISPLAY(display)) return false;
#pragma GCC diagnostic pop
  Display* x = gdk_x11_display_get_xdisplay(display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x, &event, &error, &major, &minor)) return false;

  // The middle of the widget, in the root window's coordinates.
  GtkNative* native = gtk_widget_get_native(widget);
  graphene_point_t middle{};
  const graphene_point_t local{static_cast<float>(gtk_widget_get_width(widget)) / 2,
                               static_cast<float>(gtk_widget_get_height(widget)) / 2};
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &local, &middle)) return false;
  // The point so far is relative to the native widget, whose origin may lie inside its surface. A
  // 200x100 widget at (10, 40) gives (110, 90); a transform of (12, 12) makes it (122, 102) on the
  // surface.
  double surfaceX = 0, surfaceY = 0;
  gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(x, gdk_x11_surface_get_xid(gtk_native_get_surface(native)), DefaultRootWindow(x),
                        static_cast<int>(middle.x + surfaceX), static_cast<int>(middle.y + surfaceY), &rootX, &rootY,
                        &child);
  // Without a window manager nobody gives the window the keyboard: it takes it itself, as a
  // click would have.
  XSetInputFocus(x, gdk_x11_surface_get_xid(gtk_native_get_surface(native)), RevertToParent, CurrentTime);
  // Button events carry no position, so the pointer has to arrive before any click. Screen -1
  // means the one the pointer is on.
  XTestFakeMotionEvent(x, -1, rootX, rootY, CurrentTime);
  switch (input) {
    case XInput::altLeft:
      tapKey(x, XK_Alt_L, XK_Left);
      break;
    case XInput::altRight:
      tapKey(x, XK_Alt_L, XK_Right);
      break;
    case XInput::backButton:
      clickButton(x, 8);
      break;
    case XInput::forwardButton:
      clickButton(x, 9);
      break;
    case XInput::primaryButton:
      clickButton(x, 1);
      break;
  }
  // Xlib buffers requests; without the flush the events could stay in this process.
  XFlush(x);
  return true;
}

}  // namespace vork::testing
