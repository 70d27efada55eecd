#include "host/cards/live/LiveWindow.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/Handles.h"
#include "cardview/Renderer.h"
#include "host/cards/DragGesture.h"
#include "host/cards/live/X11CardWindow.h"

namespace vork::host {
namespace {

using vork::cardview::Drawing;
using vork::cardview::Renderer;

// GTK's cast and callback macros are C casts; they stay inside these few helpers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
GtkWindow* asWindow(GtkWidget* w) { return GTK_WINDOW(w); }
GtkPicture* asPicture(GtkWidget* w) { return GTK_PICTURE(w); }
GdkPaintable* asPaintable(GdkTexture* t) { return GDK_PAINTABLE(t); }
GtkNative* asNative(GtkWidget* w) { return GTK_NATIVE(w); }
GdkToplevel* asToplevel(GdkSurface* s) { return GDK_TOPLEVEL(s); }
GtkEventController* asController(GtkGesture* g) { return GTK_EVENT_CONTROLLER(g); }
GtkGestureSingle* asSingle(GtkGesture* g) { return GTK_GESTURE_SINGLE(g); }
GtkGesture* asGesture(GtkGestureDrag* g) { return GTK_GESTURE(g); }
template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, gpointer data) {
  g_signal_connect(instance, signal, G_CALLBACK(handler), data);
}
#pragma GCC diagnostic pop

// A move has settled once the window manager has reported no new place for this long; a drag
// reports one every few pixels.
constexpr guint kSettleMs = 500;

// The signals a session manager, a terminal or `kill` sends to end the card: each closes it
// as Escape does, so that its place is remembered.
constexpr std::array kClosingSignals{SIGTERM, SIGINT, SIGHUP};

// Everything the window's callbacks share. Lives on runLiveWindow's stack; the worker thread
// holds no pointer to it, only to the card source.
struct Session {
  LiveWindowOptions options;
  std::shared_ptr<const std::function<LiveCard()>> next;
  Renderer renderer;
  GtkWidget* window = nullptr;
  GtkWidget* picture = nullptr;
  std::optional<LiveCard> current;
  std::thread worker;
  bool busy = false;  // a request is on the worker thread
  bool closed = false;
  guint timer = 0;
  std::unique_ptr<X11CardWindow> x11;     // null away from X11
  bool mapped = false;                    // the window manager has shown the window once
  std::optional<CardPosition> lastKnown;  // the place last reported, or asked for
  DragGesture drag;                       // a press on the card, until it is a drag or a click
  guint settleTimer = 0;
  std::array<guint, kClosingSignals.size()> signalSources{};
};

// A card travelling from the worker thread to the main loop.
struct Delivery {
  Session* session;
  LiveCard card;
};

void redraw(Session& s) {
  if (!s.current || s.closed) return;
  const int scale = std::max(1, gtk_widget_get_scale_factor(s.picture));
  const Drawing d = s.renderer.draw(s.current->view, s.options.size, scale);
  const std::size_t bytes = d.bitmap.pixels.size() * sizeof(std::uint32_t);
  const auto data = adoptUnique(g_bytes_new(d.bitmap.pixels.data(), bytes));
  const auto texture =
      Ref<GdkTexture>::adopt(gdk_memory_texture_new(d.bitmap.width, d.bitmap.height, GDK_MEMORY_DEFAULT, data.get(),
                                                    static_cast<gsize>(d.bitmap.width) * sizeof(std::uint32_t)));
  gtk_picture_set_paintable(asPicture(s.picture), asPaintable(texture.get()));
}

void request(Session& s);

gboolean onTimer(gpointer data) {
  auto& s = *static_cast<Session*>(data);
  s.timer = 0;
  request(s);
  return G_SOURCE_REMOVE;
}

// Wakes at the refresh moment, but at least once a minute: the wall clock may jump (a suspend,
// a clock change) while a timer counts monotonic time.
void schedule(Session& s) {
  if (s.closed || !s.current) return;
  using std::chrono::milliseconds;
  const auto left = std::chrono::duration_cast<milliseconds>(s.current->refreshAt - s.options.now());
  const auto wait = std::clamp(left, milliseconds{0}, milliseconds{60'000});
  s.timer = g_timeout_add(static_cast<guint>(wait.count()), onTimer, &s);
}

gboolean onDelivered(gpointer data) {
  std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
  Session& s = *d->session;
  s.busy = false;
  s.current = std::move(d->card);
  redraw(s);
  schedule(s);
  return G_SOURCE_REMOVE;
}

void request(Session& s) {
  if (s.closed) return;
  if (s.busy) return;
  if (s.current && s.options.now() < s.current->refreshAt) {
    schedule(s);
    return;
  }
  if (s.worker.joinable()) s.worker.join();  // finished: it delivered before we got here
  s.busy = true;
  s.worker = std::thread([next = s.next, session = &s] { g_idle_add(onDelivered, new Delivery{session, (*next)()}); });
}

void reportPosition(Session& s) {
  if (!s.x11 || !s.options.moved) return;
  const auto p = s.x11->position();
  if (!p || p == s.lastKnown) return;
  s.lastKnown = p;
  s.options.moved(*p);
}

gboolean onSettled(gpointer data) {
  auto& s = *static_cast<Session*>(data);
  s.settleTimer = 0;
  reportPosition(s);
  return G_SOURCE_REMOVE;
}

void onX11Event(Session& s, X11CardWindow::Event event) {
  switch (event) {
    case X11CardWindow::Event::mapped:
      // Once only: a later map (after the card was minimised, say) must not undo a drag.
      if (s.mapped) return;
      s.mapped = true;
      // Nothing given or remembered: the first place, which is no place the user chose to keep.
      if (!s.options.position) s.lastKnown = s.x11->firstPlace();
      if (s.lastKnown) s.x11->moveTo(*s.lastKnown);
      return;
    case X11CardWindow::Event::configured:
      if (s.settleTimer != 0) g_source_remove(s.settleTimer);
      s.settleTimer = g_timeout_add(kSettleMs, onSettled, &s);
      return;
  }
}

// The place is read while the window is still on the screen: once it is withdrawn the window
// manager may already have taken it out of its frame.
void closeWindow(Session& s) {
  if (s.closed) return;
  reportPosition(s);
  gtk_window_destroy(asWindow(s.window));
}

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
  if (keyval != GDK_KEY_Escape) return FALSE;
  closeWindow(*static_cast<Session*>(data));
  return TRUE;
}

gboolean onCloseRequest(GtkWindow*, gpointer data) {
  reportPosition(*static_cast<Session*>(data));
  return FALSE;  // and let it close
}

gboolean onClosingSignal(gpointer data) {
  closeWindow(*static_cast<Session*>(data));
  return G_SOURCE_CONTINUE;  // removed with the session
}

// The card has no title bar: a drag that starts anywhere on it is handed to the window manager,
// once it has gone past the drag threshold (see DragGesture).
void onDragBegin(GtkGestureDrag*, double x, double y, gpointer data) {
  static_cast<Session*>(data)->drag.press({static_cast<int>(x), static_cast<int>(y)});
}

void onDragUpdate(GtkGestureDrag* drag, double dx, double dy, gpointer data) {
  auto& s = *static_cast<Session*>(data);
  double x = 0;
  double y = 0;
  gtk_gesture_drag_get_start_point(drag, &x, &y);
  if (!s.drag.motion({static_cast<int>(x + dx), static_cast<int>(y + dy)}, kDragThreshold)) return;
  GtkGesture* gesture = asGesture(drag);
  GtkEventController* controller = asController(gesture);
  // From the press, as a drag that began there: the card catches up with the pointer.
  gdk_toplevel_begin_move(asToplevel(gtk_native_get_surface(asNative(s.window))),
                          gtk_event_controller_get_current_event_device(controller),
                          static_cast<int>(gtk_gesture_single_get_current_button(asSingle(gesture))), x, y,
                          gtk_event_controller_get_current_event_time(controller));
  // The window manager has the pointer now: the gesture will see no more of this drag.
  gtk_event_controller_reset(controller);
}

void onDragEnd(GtkGestureDrag*, double, double, gpointer data) { static_cast<Session*>(data)->drag.release(); }

void onDestroy(GtkWidget*, gpointer data) {
  auto& s = *static_cast<Session*>(data);
  s.closed = true;
  s.x11.reset();
}

void onScaleChanged(GObject*, GParamSpec*, gpointer data) { redraw(*static_cast<Session*>(data)); }

}  // namespace

LiveWindowEnd runLiveWindow(const LiveWindowOptions& options, std::function<LiveCard()> next) {
  Session s{.options = options, .next = std::make_shared<const std::function<LiveCard()>>(std::move(next))};
  const int width = static_cast<int>(options.size.width);
  const int height = static_cast<int>(options.size.height);
  s.window = gtk_window_new();
  gtk_window_set_title(asWindow(s.window), options.title.c_str());
  gtk_window_set_decorated(asWindow(s.window), FALSE);
  gtk_window_set_resizable(asWindow(s.window), FALSE);
  gtk_window_set_default_size(asWindow(s.window), width, height);
  s.picture = gtk_picture_new();
  gtk_picture_set_can_shrink(asPicture(s.picture), TRUE);
  gtk_picture_set_content_fit(asPicture(s.picture), GTK_CONTENT_FIT_FILL);
  gtk_widget_set_size_request(s.picture, width, height);
  gtk_window_set_child(asWindow(s.window), s.picture);

  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed", onKeyPressed, &s);
  gtk_widget_add_controller(s.window, keys);
  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(asSingle(drag), GDK_BUTTON_PRIMARY);
  connect(drag, "drag-begin", onDragBegin, &s);
  connect(drag, "drag-update", onDragUpdate, &s);
  connect(drag, "drag-end", onDragEnd, &s);
  gtk_widget_add_controller(s.window, asController(drag));
  connect(s.window, "close-request", onCloseRequest, &s);
  connect(s.window, "destroy", onDestroy, &s);
  connect(s.picture, "notify::scale-factor", onScaleChanged, &s);
  for (std::size_t i = 0; i < kClosingSignals.size(); ++i)
    s.signalSources[i] = g_unix_signal_add(kClosingSignals[i], onClosingSignal, &s);

  // The X window must exist before it is shown, for its map to be heard.
  gtk_widget_realize(s.window);
  s.lastKnown = options.position;
  s.x11 = X11CardWindow::attach(gtk_native_get_surface(asNative(s.window)),
                                [&s](X11CardWindow::Event e) { onX11Event(s, e); });

  gtk_window_present(asWindow(s.window));
  request(s);
  while (!s.closed) g_main_context_iteration(nullptr, TRUE);

  for (const guint id : s.signalSources) g_source_remove(id);
  if (s.settleTimer != 0) g_source_remove(s.settleTimer);
  if (s.timer != 0) g_source_remove(s.timer);
  if (s.busy) {
    // The worker is still inside the card source. It holds the source and the session's address
    // only, and posts its card to a main loop that nobody runs any more: the caller leaves without
    // waiting for it.
    s.worker.detach();
    return LiveWindowEnd::closedDuringRequest;
  }
  if (s.worker.joinable()) s.worker.join();
  // A delivery may still sit in the main loop's queue, pointing at this frame: drain it.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  return LiveWindowEnd::closed;
}

}  // namespace vork::host
