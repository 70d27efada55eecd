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

// A repaint costs what painting the whole page costs (measured here without a GPU: about 18 ms
// of processor time across the app's processes for a small page), so a mouse wheel, which has no
// gesture around its steps, gets one at most once a second: its first step after a swipe is lost,
// and a wheel spun fast costs next to nothing more.
constexpr gint64 kWheelRepaintInterval = G_USEC_PER_SEC;

struct Pacing {
  WebKitWebView* view;
  gint64 lastWheelRepaint = 0;
};

// A touchpad (or trackpoint) gesture starting: GTK sends this once per gesture.
void gestureBegan(GtkEventControllerScroll*, gpointer data) { repaint(static_cast<Pacing*>(data)->view); }

gboolean scrolled(GtkEventControllerScroll* controller, double, double, gpointer data) {
  auto* pacing = static_cast<Pacing*>(data);
  if (gtk_event_controller_scroll_get_unit(controller) != GDK_SCROLL_UNIT_WHEEL) return FALSE;
  const gint64 now = g_get_monotonic_time();
  if (pacing->lastWheelRepaint == 0 || now - pacing->lastWheelRepaint >= kWheelRepaintInterval) {
    pacing->lastWheelRepaint = now;
    repaint(pacing->view);
  }
  return FALSE;  // the event goes on to WebKit
}

}  // namespace

void repaintOnScrollInput(WebKitWebView* view) {
  GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  // Ahead of WebKit's own handling of the same event, which it may keep for itself.
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  // The pacing lives as long as the controller, which the view owns.
  auto* pacing = new Pacing{view};
  g_signal_connect_data(scroll, "scroll-begin", G_CALLBACK(&gestureBegan), pacing, nullptr, GConnectFlags{});
  g_signal_connect_data(
      scroll, "scroll", G_CALLBACK(&scrolled), pacing, +[](gpointer p, GClosure*) { delete static_cast<Pacing*>(p); },
      GConnectFlags{});
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  gtk_widget_add_controller(GTK_WIDGET(view), scroll);
#pragma GCC diagnostic pop
}

}  // namespace vork::webview
