/*
 * Ties a GTK surface to its X window: it passes on the window's map and configure events, and
 * moves or locates the window through Xlib. attach must succeed first; it connects a handler that
 * stays until the object is destroyed. Calls on the window run inside a GDK error trap, because it
 * may vanish at any moment. Places are in X pixels from the root's top-left corner.
 */
#include "host/cards/live/X11CardWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "host/cards/FirstPlace.h"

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

// A property's 32-bit items (Xlib hands them as longs); nothing when it is not there.
std::vector<long> cardinals(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // 1024 items hold _NET_WORKAREA for 256 workspaces, at four each. A property of another type
  // also returns Success, but with no items, and so comes out empty.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success)
    return {};
  std::vector<long> items;
  // At format 8 or 16 Xlib packs chars or shorts, which must not be read as longs.
  if (data && format == 32) {
    const auto* first = reinterpret_cast<const long*>(data);
    items.assign(first, first + count);
  }
  if (data) XFree(data);
  return items;
}

std::vector<Window> childrenOf(Display* d, Window w) {
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) return {};
  std::vector<Window> all(children, children + count);
  if (children) XFree(children);
  return all;
}

// As the desktop card reads it (XcbDesktop's workArea), through Xlib.
ScreenArea workArea(Display* d, Window root, ScreenArea screen) {
  const std::vector<long> current = cardinals(d, root, "_NET_CURRENT_DESKTOP");
  const std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
  const std::vector<long> areas = cardinals(d, root, "_NET_WORKAREA");
  // Workspace 2 needs 12 values and starts at index 8; with fewer, the area at index 0 is used.
  const std::size_t at = areas.size() >= 4 * (desktop + 1) ? 4 * desktop : 0;
  if (areas.size() >= at + 4 && areas[at + 2] > 0 && areas[at + 3] > 0)
    return {.x = static_cast<int>(areas[at]),
            .y = static_cast<int>(areas[at + 1]),
            .width = static_cast<int>(areas[at + 2]),
            .height = static_cast<int>(areas[at + 3])};
  std::vector<Window> windows = childrenOf(d, root);
  // `topLevels` is fixed before the loop, so the children appended on the way are not searched in
  // turn.
  for (std::size_t i = 0, topLevels = windows.size(); i < topLevels; ++i)
    for (const Window child : childrenOf(d, windows[i])) windows.push_back(child);
  std::vector<ScreenStruts> struts;
  for (const Window w : windows) {
    std::vector<long> s = cardinals(d, w, "_NET_WM_STRUT_PARTIAL");
    if (s.size() < 4) s = cardinals(d, w, "_NET_WM_STRUT");
    if (s.size() >= 4)
      struts.push_back({.left = static_cast<int>(s[0]),
                        .right = static_cast<int>(s[1]),
                        .top = static_cast<int>(s[2]),
                        .bottom = static_cast<int>(s[3])});
  }
  return workAreaBeside(screen, struts);
}

}  // namespace

// Kept on the heap because the event handler holds its address, which must survive the move into
// the object. It takes no reference on the display or the surface.
struct X11CardWindow::State {
  GdkDisplay* display = nullptr;
  Display* xdisplay = nullptr;
  Window xid = 0;
  Window root = 0;
  GdkSurface* surface = nullptr;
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
  state->surface = surface;
  state->onEvent = std::move(onEvent);
  // The window manager's answers (the map, each move) come as X events that GTK 4 keeps to
  // itself; its display lets us look at each one before it does.
  auto onXEvent = [](GdkX11Display*, gpointer xevent, gpointer data) -> gboolean {
    const auto& s = *static_cast<const State*>(data);
    const auto& e = *static_cast<const XEvent*>(xevent);
    // The signal brings events for the whole display, so those of other windows are skipped.
    if (e.xany.window != s.xid) return FALSE;
    if (e.type == MapNotify) s.onEvent(Event::mapped);
    if (e.type == ConfigureNotify) s.onEvent(Event::configured);
    return FALSE;  // GTK handles it as usual
  };
  state->handler = connect(display, "xevent", +onXEvent, state.get());
  return std::unique_ptr<X11CardWindow>(new X11CardWindow(std::move(state)));
}

// Disconnects before state_ is freed, so no later event reaches the handler with a dangling
// pointer.
X11CardWindow::~X11CardWindow() { g_signal_handler_disconnect(state_->display, state_->handler); }

void X11CardWindow::moveTo(CardPosition p) {
  const State& s = *state_;
  gdk_x11_display_error_trap_push(s.display);
  XWindowAttributes screen{};
  XWindowAttributes self{};
  if (XGetWindowAttributes(s.xdisplay, s.root, &screen) && XGetWindowAttributes(s.xdisplay, s.xid, &self)) {
    // A position remembered on a larger screen (a monitor since unplugged) would hide the card.
    const int x = std::clamp(p.x, 0, std::max(0, screen.width - self.width));
    // On a screen 1080 high, a card 200 high asked for at 1000 goes to 880. For a card taller than
    // the screen the upper bound is 0, since std::clamp needs one no lower than the lower bound.
    const int y = std::clamp(p.y, 0, std::max(0, screen.height - self.height));
    XMoveWindow(s.xdisplay, s.xid, x, y);
  }
  // Does not wait for the server, yet an error that the move raises later is still dropped.
  gdk_x11_display_error_trap_pop_ignored(s.display);
}

CardPosition X11CardWindow::firstPlace() const {
  const State& s = *state_;
  gdk_x11_display_error_trap_push(s.display);
  XWindowAttributes screen{};
  XWindowAttributes self{};
  CardPosition place;
  // X sizes are device pixels, so the margin is multiplied by the scale. If either window cannot
  // be read, `place` stays default-constructed.
  if (XGetWindowAttributes(s.xdisplay, s.root, &screen) && XGetWindowAttributes(s.xdisplay, s.xid, &self))
    place = vork::host::firstPlace(workArea(s.xdisplay, s.root, {0, 0, screen.width, screen.height}), self.width,
                                   self.height, kFirstPlaceMargin * gdk_surface_get_scale_factor(s.surface));
  gdk_x11_display_error_trap_pop_ignored(s.display);
  return place;
}

std::optional<CardPosition> X11CardWindow::position() const {
  const State& s = *state_;
  int x = 0;
  int y = 0;
  Window child = 0;
  // The window may be gone already (its display closing); that is an answer, not an error.
  gdk_x11_display_error_trap_push(s.display);
  // Translating the window's own 0,0 gives its place on the root even inside a window manager's
  // frame, where its x and y would be relative to that frame.
  const Bool ok = XTranslateCoordinates(s.xdisplay, s.xid, s.root, 0, 0, &x, &y, &child);
  // The pop comes first, so that the trap is closed whatever `ok` says.
  if (gdk_x11_display_error_trap_pop(s.display) != 0 || !ok) return std::nullopt;
  return CardPosition{x, y};
}

}  // namespace vork::host
