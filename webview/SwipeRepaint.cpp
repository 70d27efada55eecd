#include "webview/SwipeRepaint.h"

namespace vork::webview {

namespace {

// The whole page painted again, and nothing about it changed: the view's background colour (what
// the web process paints beneath the page) set to a neighbouring colour and straight back. Both
// reach the web process before it paints, so it paints the colour it had; the page's document
// sees neither.
void repaint(WebKitWebView* view) {
  GdkRGBA kept;
  webkit_web_view_get_background_color(view, &kept);
  GdkRGBA neighbour = kept;
  constexpr float kStep = 1.0f / 255;
  neighbour.red = kept.red >= 0.5f ? kept.red - kStep : kept.red + kStep;
  webkit_web_view_set_background_color(view, &neighbour);
  webkit_web_view_set_background_color(view, &kept);
}

// A touchpad (or trackpoint) gesture starting: GTK sends this once per gesture.
void gestureBegan(GtkEventControllerScroll*, gpointer view) { repaint(static_cast<WebKitWebView*>(view)); }

// A mouse wheel has no gesture around its steps: each one counts.
gboolean scrolled(GtkEventControllerScroll* controller, double, double, gpointer view) {
  if (gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL)
    repaint(static_cast<WebKitWebView*>(view));
  return FALSE;  // the event goes on to WebKit
}

}  // namespace

void repaintOnScrollInput(WebKitWebView* view) {
  GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  // Ahead of WebKit's own handling of the same event, which it may keep for itself.
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  g_signal_connect(scroll, "scroll-begin", G_CALLBACK(&gestureBegan), view);
  g_signal_connect(scroll, "scroll", G_CALLBACK(&scrolled), view);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  gtk_widget_add_controller(GTK_WIDGET(view), scroll);
#pragma GCC diagnostic pop
}

}  // namespace vork::webview
