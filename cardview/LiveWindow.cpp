#include "cardview/LiveWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/Handles.h"
#include "cardview/Renderer.h"

namespace vork::cardview {
namespace {

// GTK's cast and callback macros are C casts; they stay inside these few helpers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
GtkWindow* asWindow(GtkWidget* w) { return GTK_WINDOW(w); }
GtkPicture* asPicture(GtkWidget* w) { return GTK_PICTURE(w); }
GdkPaintable* asPaintable(GdkTexture* t) { return GDK_PAINTABLE(t); }
template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, gpointer data) {
  g_signal_connect(instance, signal, G_CALLBACK(handler), data);
}
#pragma GCC diagnostic pop

using Clock = std::chrono::system_clock;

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
  const auto left = std::chrono::duration_cast<milliseconds>(s.current->refreshAt - Clock::now());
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
  if (s.current && Clock::now() < s.current->refreshAt) {
    schedule(s);
    return;
  }
  if (s.worker.joinable()) s.worker.join();  // finished: it delivered before we got here
  s.busy = true;
  s.worker = std::thread([next = s.next, session = &s] { g_idle_add(onDelivered, new Delivery{session, (*next)()}); });
}

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
  if (keyval != GDK_KEY_Escape) return FALSE;
  gtk_window_destroy(asWindow(static_cast<Session*>(data)->window));
  return TRUE;
}

void onDestroy(GtkWidget*, gpointer data) { static_cast<Session*>(data)->closed = true; }

void onScaleChanged(GObject*, GParamSpec*, gpointer data) { redraw(*static_cast<Session*>(data)); }

}  // namespace

LiveWindowEnd runLiveWindow(const LiveWindowOptions& options, std::function<LiveCard()> next) {
  if (!gtk_init_check()) return LiveWindowEnd::noDisplay;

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
  connect(s.window, "destroy", onDestroy, &s);
  connect(s.picture, "notify::scale-factor", onScaleChanged, &s);

  gtk_window_present(asWindow(s.window));
  request(s);
  while (!s.closed) g_main_context_iteration(nullptr, TRUE);

  if (s.timer != 0) g_source_remove(s.timer);
  if (s.busy) {
    // The worker is still inside the card source (a download can take many seconds) and
    // will post to a session that is gone. Nothing is left to save: leave without waiting.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (s.worker.joinable()) s.worker.join();
  // A delivery may still sit in the main loop's queue, pointing at this frame: drain it.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  return LiveWindowEnd::closed;
}

}  // namespace vork::cardview
