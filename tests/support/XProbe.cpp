/*
 * Looks at an X display and acts on it over one connection that the object owns. Looks are round
 * trips that give an empty result when a window has gone, since the constructor installs an error
 * handler that ignores X errors. Acts end in XSync, so the server has processed them before the
 * caller goes on; its False keeps queued events for later waits. Waits select events first, sync,
 * then act or check, and hand what arrives to nextEvents. They share the connection's event queue
 * and its one event mask per window, which each new selection replaces.
 */
#include "XProbe.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vork::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Memory that Xlib allocated must go back through XFree. A unique_ptr does not call its deleter on
// null, so a null result may be wrapped as well.
template <typename T>
using XOwned = std::unique_ptr<T, int (*)(void*)>;

// A window's place in the tree: its parent, and its children from the bottom of the stack up.
struct TreePlace {
  // XQueryTree fills this in with the root of the window's screen; topLevelOf compares it with the
  // parent to know where to stop climbing.
  Window root = 0;
  Window parent = 0;
  std::vector<Window> children;
};

// Nothing once the window is gone.
std::optional<TreePlace> treePlace(Display* d, Window w) {
  TreePlace place;
  Window* children = nullptr;
  unsigned count = 0;
  // A window without children leaves the pointer null and the count 0, which makes the assign
  // below an empty range. The list is copied, as Xlib's array is freed on return.
  if (!XQueryTree(d, w, &place.root, &place.parent, &children, &count)) return std::nullopt;
  const XOwned<Window> owned(children, XFree);
  place.children.assign(children, children + count);
  return place;
}

// The type is a filter on the server's side: a property stored under another type comes back with
// no items, so a mistyped one reads as empty.
Atom typeOf(XItems items) {
  switch (items) {
    case XItems::atom:
      return XA_ATOM;
    case XItems::cardinal:
      return XA_CARDINAL;
    case XItems::window:
      return XA_WINDOW;
  }
  // Reached only by a value outside the enumerators; it then accepts whatever type is stored.
  return AnyPropertyType;
}

}  // namespace

XProbe::XProbe(const std::string& display) : display_(XOpenDisplay(display.c_str()), XCloseDisplay) {
  if (!display_) throw std::runtime_error("cannot open X display " + display);
  // The handler belongs to the whole process, not to this connection, and stays after the probe is
  // destroyed. Once it returns, Xlib goes on and the failed call reports zero, which the methods
  // below turn into an empty result.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

// Closing the connection makes the server destroy the windows this probe created, so their ids are
// of no use afterwards.
XProbe::~XProbe() = default;

XWindow XProbe::root() const { return XDefaultRootWindow(dpy()); }

XWindow XProbe::selectionOwner(const char* name) const { return XGetSelectionOwner(dpy(), atom(name)); }

// False makes the server create an atom that does not exist yet, so asking for a property nobody
// has set still gives a valid atom.
unsigned long XProbe::atom(const char* name) const { return XInternAtom(dpy(), name, False); }

std::vector<unsigned long> XProbe::property(XWindow w, const char* name, XItems items) const {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The read starts at offset 0 and takes at most 1024 units of 32 bits, so 1024 items; what lies
  // beyond is reported in the byte count, which is not used here.
  if (XGetWindowProperty(dpy(), w, atom(name), 0, 1024, False, typeOf(items), &actualType, &format, &count, &after,
                         &data) != Success ||
      !data)
    return {};
  const XOwned<unsigned char> owned(data, XFree);
  // The cast below holds for format 32 alone, which Xlib delivers as an array of longs, even where
  // a long has 64 bits. A missing property has format 0 and ends here too.
  if (format != 32) return {};
  const auto* values = reinterpret_cast<const long*>(data);
  std::vector<unsigned long> out;
  // Xlib widens each item to a long with its sign: 0xFFFFFFFF arrives as -1.
  for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<unsigned long>(values[i]) & 0xFFFFFFFFul);
  return out;
}

std::vector<std::string> XProbe::atomNames(XWindow w, const char* name) const {
  std::vector<std::string> names;
  for (const unsigned long a : property(w, name, XItems::atom)) {
    const XOwned<char> n(XGetAtomName(dpy(), a), XFree);
    // An atom the server does not know gives null and is skipped, so the result can be shorter
    // than the property.
    if (n) names.emplace_back(n.get());
  }
  return names;
}

std::optional<XWindow> XProbe::client(const std::string& wanted) const {
  // Titles are compared whole, and the first match in the manager's list wins when two windows
  // share one.
  for (const unsigned long w : property(root(), "_NET_CLIENT_LIST", XItems::window))
    if (title(w) == wanted) return w;
  return std::nullopt;
}

std::optional<XWindow> XProbe::mappedTopLevel(const std::string& instance) const {
  const auto place = treePlace(dpy(), root());
  if (!place) return std::nullopt;
  // The children come from the bottom of the stack up, so among several matches the lowest is
  // returned.
  for (const Window child : place->children) {
    XWindowAttributes attributes{};
    if (windowClass(child).first == instance && XGetWindowAttributes(dpy(), child, &attributes) &&
        attributes.map_state == IsViewable)
      return child;
  }
  return std::nullopt;
}

std::optional<XWindow> XProbe::viewableWindow(const std::string& instance) const {
  // A walk with a list of its own instead of recursion. Children are appended bottom to top and
  // taken from the back, so the topmost child and everything beneath it is looked at before its
  // lower siblings.
  std::vector<Window> todo{root()};
  while (!todo.empty()) {
    const Window w = todo.back();
    todo.pop_back();
    if (w != root() && windowClass(w).first == instance && viewable(w)) return w;
    // A window that went since it was listed adds nothing, and the walk carries on with the rest.
    if (const auto place = treePlace(dpy(), w)) todo.insert(todo.end(), place->children.begin(), place->children.end());
  }
  return std::nullopt;
}

XWindow XProbe::parent(XWindow w) const {
  const auto place = treePlace(dpy(), w);
  // The server reports parent 0 for the root, which equals kNoXWindow.
  return place ? place->parent : kNoXWindow;
}

std::vector<XWindow> XProbe::stackingOrder() const {
  const auto place = treePlace(dpy(), root());
  return place ? std::vector<XWindow>(place->children.begin(), place->children.end()) : std::vector<XWindow>();
}

XWindow XProbe::topLevelOf(XWindow w) const {
  // Climbs until the parent is the root. With window 5 in frame 3 on root 1, 5 has parent 3, so
  // the climb goes on; 3 has parent 1, so 3 is returned. Started at the root it steps to window 0,
  // whose query fails, and gives kNoXWindow.
  for (Window at = w;;) {
    const auto place = treePlace(dpy(), at);
    if (!place) return kNoXWindow;
    if (place->parent == place->root) return at;
    at = place->parent;
  }
}

std::pair<int, int> XProbe::position(XWindow w) const {
  int x = 0;
  int y = 0;
  Window child = 0;
  // Translates the window's own origin, which lies inside its border, so frames around it are
  // counted in. If the window has gone, x and y keep their zeros.
  XTranslateCoordinates(dpy(), w, root(), 0, 0, &x, &y, &child);
  return {x, y};
}

std::pair<unsigned, unsigned> XProbe::size(XWindow w) const {
  Window rootReturn = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  // Width and height leave out the border. A failed look gives 0 by 0, a size no live window has.
  if (!XGetGeometry(dpy(), w, &rootReturn, &x, &y, &width, &height, &border, &depth)) return {};
  return {width, height};
}

std::pair<std::string, std::string> XProbe::windowClass(XWindow w) const {
  XClassHint hint{};
  if (!XGetClassHint(dpy(), w, &hint)) return {};
  // Either string may be null, and a std::string must not be built from null. Both are copied
  // before Xlib's two separate allocations are freed.
  std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return names;
}

std::string XProbe::title(XWindow w) const {
  char* name = nullptr;
  if (!XFetchName(dpy(), w, &name) || !name) return {};
  const XOwned<char> owned(name, XFree);
  // The returned string is built before the owner above is destroyed, so the copy is made from
  // live memory.
  return name;
}

bool XProbe::viewable(XWindow w) const {
  XWindowAttributes attributes{};
  // A window that is mapped beneath an unmapped ancestor has the state IsUnviewable and does not
  // count.
  return XGetWindowAttributes(dpy(), w, &attributes) && attributes.map_state == IsViewable;
}

void XProbe::setAtoms(XWindow w, const char* name, const std::vector<std::string>& atoms) const {
  std::vector<Atom> items;
  // Atom is an unsigned long, the item size Xlib expects for format 32; a narrower type here would
  // be misread.
  for (const auto& a : atoms) items.push_back(atom(a.c_str()));
  XChangeProperty(dpy(), w, atom(name), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  XSync(dpy(), False);
}

void XProbe::setWindows(XWindow w, const char* name, const std::vector<XWindow>& windows) const {
  const std::vector<Window> items(windows.begin(), windows.end());
  XChangeProperty(dpy(), w, atom(name), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  XSync(dpy(), False);
}

XWindow XProbe::mapPlainWindow(std::pair<int, int> at) const {
  // Border width, border colour and background are all 0.
  const Window w = XCreateSimpleWindow(dpy(), root(), at.first, at.second, 200, 150, 0, 0, 0);
  XMapWindow(dpy(), w);
  XSync(dpy(), False);
  return w;
}

void XProbe::lower(XWindow w) const {
  XLowerWindow(dpy(), w);
  XSync(dpy(), False);
}

void XProbe::move(XWindow w, int x, int y) const {
  XMoveWindow(dpy(), w, x, y);
  XSync(dpy(), False);
}

void XProbe::showDesktop(unsigned long desktop) const {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = root();
  event.xclient.message_type = atom("_NET_CURRENT_DESKTOP");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(desktop);
  event.xclient.data.l[1] = CurrentTime;
  // The masks address whoever selected these events on the root, which includes the window
  // manager. The message is a request: XSync confirms that the server passed it on, not that the
  // workspace has changed.
  XSendEvent(dpy(), root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
  XSync(dpy(), False);
}

void XProbe::setRootCardinals(const char* name, const std::vector<unsigned long>& values) const {
  // Xlib takes format-32 items as longs.
  XChangeProperty(dpy(), root(), atom(name), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
  XSync(dpy(), False);
}

void XProbe::setResources(const std::string& text) const {
  // Format 8 counts bytes, so the length is the text's size without a closing NUL.
  XChangeProperty(dpy(), root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(dpy(), False);
}

void XProbe::pointerTo(int x, int y) const {
  // Screen -1 stands for the screen the pointer is on now.
  XTestFakeMotionEvent(dpy(), -1, x, y, CurrentTime);
  XSync(dpy(), False);
}

void XProbe::primaryButton(ButtonAction action) const {
  XTestFakeButtonEvent(dpy(), 1, action == ButtonAction::press ? True : False, CurrentTime);
  XSync(dpy(), False);
}

void XProbe::key(const char* name) const {
  // The keysym is turned into a key of the current layout and no modifier is held, so a symbol
  // that needs Shift would come out as the key's unshifted one.
  const KeyCode code = XKeysymToKeycode(dpy(), XStringToKeysym(name));
  XTestFakeKeyEvent(dpy(), code, True, CurrentTime);
  XTestFakeKeyEvent(dpy(), code, False, CurrentTime);
  XSync(dpy(), False);
}

void XProbe::secondaryButton(ButtonAction action) const {
  XTestFakeButtonEvent(dpy(), 3, action == ButtonAction::press ? True : False, CurrentTime);
  XSync(dpy(), False);
}

bool XProbe::actUntilGrabbed(XWindow w, const std::function<void()>& act, std::chrono::milliseconds limit) const {
  // Selecting here leaves the masks of other clients on the window alone. It must come before the
  // act, or a grab that follows at once would go unreported.
  XSelectInput(dpy(), w, LeaveWindowMask);
  XSync(dpy(), False);
  act();
  // The press grabs the pointer for the window's own client, which hands it on: the pointer stays
  // over the window and no crossing is reported. Only a grab by another client moves the pointer
  // away from it, as far as events tell: a LeaveNotify of the grab kind.
  return nextEvents(
      [&](const void* e) {
        const auto& event = *static_cast<const XEvent*>(e);
        return event.type == LeaveNotify && event.xcrossing.window == w && event.xcrossing.mode == NotifyGrab;
      },
      limit);
}

std::optional<std::string> XProbe::startupMessage(const std::function<void()>& act, const std::string& prefix,
                                                  std::chrono::milliseconds limit) const {
  // A launchee sends its messages to the root window for PropertyChangeMask, 20 bytes at a time:
  // the first under _NET_STARTUP_INFO_BEGIN, the rest under _NET_STARTUP_INFO, the last ending
  // in a NUL.
  XSelectInput(dpy(), root(), PropertyChangeMask);
  XSync(dpy(), False);
  act();
  const Atom begin = atom("_NET_STARTUP_INFO_BEGIN");
  const Atom more = atom("_NET_STARTUP_INFO");
  std::string message;
  std::optional<std::string> found;
  nextEvents(
      [&](const void* e) {
        const auto& event = *static_cast<const XEvent*>(e);
        if (event.type != ClientMessage || event.xclient.format != 8) return false;
        // A new beginning drops whatever an unfinished message left behind.
        if (event.xclient.message_type == begin) message.clear();
        if (event.xclient.message_type != begin && event.xclient.message_type != more) return false;
        const char* bytes = event.xclient.data.b;
        const std::string_view chunk(bytes, ::strnlen(bytes, 20));
        message += chunk;
        // A chunk with no NUL in its 20 bytes is full. A message of 45 bytes comes as 20, 20 and
        // 5; one of 40 comes as 20, 20 and an empty chunk that holds just the NUL.
        if (chunk.size() == 20) return false;  // more to come
        if (message.starts_with(prefix)) found = message;
        // A complete message with another prefix does not end the wait.
        return found.has_value();
      },
      limit);
  return found;
}

std::optional<XProbe::MoveRequest> XProbe::nextMoveRequest(XWindow w, const std::function<void()>& act,
                                                           std::chrono::milliseconds limit) const {
  // A client asks the window manager by sending the request to the root window for
  // SubstructureRedirect and SubstructureNotify: a client that selects the latter sees it too.
  XSelectInput(dpy(), root(), SubstructureNotifyMask);
  XSync(dpy(), False);
  act();
  const Atom moveResize = atom("_NET_WM_MOVERESIZE");
  std::optional<MoveRequest> request;
  nextEvents(
      [&](const void* e) {
        const auto& event = *static_cast<const XEvent*>(e);
        if (event.type != ClientMessage || event.xclient.window != w || event.xclient.message_type != moveResize)
          return false;
        // Copied out because the event lives in nextEvents and is gone after the wait. Requests
        // behind this one stay queued for the next call.
        request = MoveRequest{.x = static_cast<int>(event.xclient.data.l[0]),
                              .y = static_cast<int>(event.xclient.data.l[1]),
                              .direction = event.xclient.data.l[2]};
        return true;
      },
      limit);
  return request;
}

std::optional<XWindow> XProbe::mapManagedWindow(const std::string& title, std::pair<int, int> at,
                                                std::chrono::milliseconds limit) const {
  const Window w = XCreateSimpleWindow(dpy(), root(), at.first, at.second, 200, 150, 0, 0, 0);
  XStoreName(dpy(), w, title.c_str());
  // A position of the user's own: the window manager puts it there rather than where it likes.
  XSizeHints hints{};
  hints.flags = USPosition;
  hints.x = at.first;
  hints.y = at.second;
  XSetWMNormalHints(dpy(), w, &hints);
  // The window's own events bring its MapNotify, the root's property changes bring updates of the
  // client list. Both are selected before mapping so that neither is missed.
  XSelectInput(dpy(), w, StructureNotifyMask);
  XSelectInput(dpy(), root(), PropertyChangeMask);
  XMapWindow(dpy(), w);
  XSync(dpy(), False);
  const auto managed = [&] {
    const auto clients = property(root(), "_NET_CLIENT_LIST", XItems::window);
    return std::find(clients.begin(), clients.end(), w) != clients.end();
  };
  const auto onRoot = [&] {
    const auto place = treePlace(dpy(), w);
    return place && place->parent == root();
  };
  // Asked once before waiting: the manager may have listed the window already, and then no further
  // event need come.
  const bool done = managed() || nextEvents(
                                     [&](const void* e) {
                                       const auto& event = *static_cast<const XEvent*>(e);
                                       if (managed()) return true;
                                       // Still a child of the root once mapped: mapped by the server
                                       // itself, where a window manager that reparents (xfwm4,
                                       // openbox) would have framed it first.
                                       if (event.type == MapNotify && event.xmap.window == w && onRoot()) {
                                         // Mapping a mapped window does nothing, so it is unmapped
                                         // first; the second map is then a fresh request that a
                                         // manager now in place can take.
                                         XUnmapWindow(dpy(), w);
                                         XMapWindow(dpy(), w);
                                         XSync(dpy(), False);
                                       }
                                       return false;
                                     },
                                     limit);
  if (done) return w;
  // An unmanaged window must not stay behind on the display, as the caller gets no id to remove it
  // with.
  XDestroyWindow(dpy(), w);
  XSync(dpy(), False);
  return std::nullopt;
}

bool XProbe::waitFor(const std::function<bool()>& condition, XWindow watched, std::chrono::milliseconds limit) const {
  // StructureNotify on the root as well: a selection's new owner announces itself there (the
  // MANAGER message of a system tray).
  XSelectInput(dpy(), root(), StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask);
  if (watched != kNoXWindow) XSelectInput(dpy(), watched, StructureNotifyMask | PropertyChangeMask);
  XSync(dpy(), False);
  // Asked after selecting: a change before the selection is seen here, a later one arrives as an
  // event. The other way round, a change in between would be lost.
  if (condition()) return true;
  // Looking at the display (inside `condition`) may read further events into Xlib's queue: the
  // condition is asked again after each, and the connection slept on only once the queue is empty.
  return nextEvents([&](const void*) { return condition(); }, limit) || condition();
}

bool XProbe::nextEvents(const std::function<bool(const void* event)>& done, std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // The queue is emptied before sleeping because events Xlib has already read no longer make the
    // socket readable. XPending also flushes requests that are still buffered.
    while (XPending(dpy()) > 0) {
      XEvent event;
      XNextEvent(dpy(), &event);
      if (done(&event)) return true;
    }
    // Rounded up, so that 0.4 ms left sleeps for 1 ms; rounded down it would be 0 and end the wait
    // before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{ConnectionNumber(dpy()), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  }
}

}  // namespace vork::testing
