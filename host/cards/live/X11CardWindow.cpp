#include "host/cards/live/X11CardWindow.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <utility>

namespace vork::host {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
bool isX11(GdkDisplay* d) { return GDK_IS_X11_DISPLAY(d); }
template <class Handler>
gulong connect(gpointer instance, const char* signal, Handler handler, gpointer data) {
  return g_signal_connect(instance, signal, G_CALLBACK(handler), data);
}
#pragma GCC diagnostic pop

}  // namespace

struct X11CardWindow::State {
  GdkDisplay* display = nullptr;
  Display* xdisplay = nullptr;
  Window xid = 0;
  Window root = 0;
  std::function<void(Event)> onEvent;
  gulong handler = 0;
};

X11CardWindow::X11CardWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<X11CardWindow> X11CardWindow::attach(GdkSurface* surface, std::function<void(Event)> onEvent) {
  GdkDisplay* display = gdk_surface_get_display(surface);
  if (!isX11(display)) return nullptr;
  auto state = std::make_unique<State>();
  state->display = display;
  state->xdisplay = gdk_x11_display_get_xdisplay(display);
  state->xid = gdk_x11_surface_get_xid(surface);
  state->root = XDefaultRootWindow(state->xdisplay);
  state->onEvent = std::move(onEvent);
  // The window manager's answers (the map, each move) come as X events that GTK 4 keeps to
  // itself; its display lets us look at each one before it does.
  auto onXEvent = [](GdkX11Display*, gpointer xevent, gpointer data) -> gboolean {
    const auto& s = *static_cast<const State*>(data);
    const auto& e = *static_cast<const XEvent*>(xevent);
    if (e.xany.window != s.xid) return FALSE;
    if (e.type == MapNotify) s.onEvent(Event::mapped);
    if (e.type == ConfigureNotify) s.onEvent(Event::configured);
    return FALSE;  // GTK handles it as usual
  };
  state->handler = connect(display, "xevent", +onXEvent, state.get());
  return std::unique_ptr<X11CardWindow>(new X11CardWindow(std::move(state)));
}

X11CardWindow::~X11CardWindow() { g_signal_handler_disconnect(state_->display, state_->handler); }

void X11CardWindow::moveTo(CardPosition p) {
  const State& s = *state_;
  gdk_x11_display_error_trap_push(s.display);
  XWindowAttributes screen{};
  XWindowAttributes self{};
  if (XGetWindowAttributes(s.xdisplay, s.root, &screen) && XGetWindowAttributes(s.xdisplay, s.xid, &self)) {
    // A position remembered on a larger screen (a monitor since unplugged) would hide the card.
    const int x = std::clamp(p.x, 0, std::max(0, screen.width - self.width));
    const int y = std::clamp(p.y, 0, std::max(0, screen.height - self.height));
    XMoveWindow(s.xdisplay, s.xid, x, y);
  }
  gdk_x11_display_error_trap_pop_ignored(s.display);
}

std::optional<CardPosition> X11CardWindow::position() const {
  const State& s = *state_;
  int x = 0;
  int y = 0;
  Window child = 0;
  // The window may be gone already (its display closing); that is an answer, not an error.
  gdk_x11_display_error_trap_push(s.display);
  const Bool ok = XTranslateCoordinates(s.xdisplay, s.xid, s.root, 0, 0, &x, &y, &child);
  if (gdk_x11_display_error_trap_pop(s.display) != 0 || !ok) return std::nullopt;
  return CardPosition{x, y};
}

}  // namespace vork::host
