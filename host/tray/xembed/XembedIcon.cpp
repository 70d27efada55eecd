/*
 * Keeps an icon window docked in the X screen's system tray, over a connection of its own. Opening
 * finds the tray's manager and puts the socket on the GLib main loop; from then on pump() reads
 * the events and handle() turns them into redraws, clicks or a change of manager. dock() records a
 * wish that setManager() honours again for each new manager, so one call outlasts a tray's
 * restart. The window is made anew per docking, while the pixmaps are kept apart from it for the
 * next one. A broken connection is final: nothing here reopens it.
 */
#include "host/tray/xembed/XembedIcon.h"

#include <glib-unix.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <cairo-xcb.h>
#include <xcb/xcb.h>

#include "base/Handles.h"
#include "host/x11/Xcb.h"

namespace vork::host {
namespace {

// The system tray protocol's opcode and XEmbed's mapped flag (no library defines them).
constexpr std::uint32_t kRequestDock = 0;
constexpr std::uint32_t kXembedVersion = 0;
constexpr std::uint32_t kXembedMapped = 1;
// The size trays are asked for before they give their own: the most common panel icon's.
constexpr std::uint16_t kFirstSide = 22;

// An icon window and what draws on it: one per docking, so that a manager that went (and whose
// save-set handed the window back to the root) leaves nothing behind.
struct IconWindow {
  // Borrowed from Impl: the connection must outlive this window, whose destructor sends requests
  // on it.
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  xcb_colormap_t colormap = 0;
  Ref<cairo_surface_t> surface;
  int width = kFirstSide;
  int height = kFirstSide;

  // The surface draws on the window, so it goes first; the colormap goes after the window that
  // uses it.
  ~IconWindow() {
    surface.reset();
    if (window) xcb_destroy_window(c, window);
    if (colormap) xcb_free_colormap(c, colormap);
  }
};

}  // namespace

// Compares longer sides, as draw() scales by them. A tie goes to the wider pixmap: for side 22,
// widths 20 and 24 (both square) are each 2 away, and 24 is taken. The result points into `icon`
// and is null when no pixmap is usable.
const TrayPixmap* nearestPixmap(const std::vector<TrayPixmap>& icon, int side) {
  const TrayPixmap* best = nullptr;
  for (const TrayPixmap& p : icon) {
    // draw() indexes the bytes by width and height without further checks, so the count must match
    // exactly: 22 by 22 needs 1936.
    if (p.width <= 0 || p.height <= 0 ||
        p.argb.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4)
      continue;
    const int distance = std::abs(std::max(p.width, p.height) - side);
    const int bestDistance = best ? std::abs(std::max(best->width, best->height) - side) : 0;
    if (!best || distance < bestDistance || (distance == bestDistance && p.width > best->width)) best = &p;
  }
  return best;
}

struct XembedIcon::Impl {
  XembedHandlers handlers;
  XcbConnection c;
  xcb_screen_t* screen = nullptr;
  xcb_atom_t selection = XCB_ATOM_NONE;  // _NET_SYSTEM_TRAY_S<screen>
  xcb_atom_t opcode = XCB_ATOM_NONE;
  xcb_atom_t trayVisual = XCB_ATOM_NONE;
  xcb_atom_t xembedInfo = XCB_ATOM_NONE;
  xcb_atom_t managerMessage = XCB_ATOM_NONE;  // MANAGER, announced on the root
  // The tray selection's owner, or 0 for none. It is set only after watchManager() succeeded, so
  // that its end is heard.
  xcb_window_t manager = 0;
  guint watch = 0;
  bool wanted = false;  // dock() said, no undock() since
  // Set while pump() reads events, so that a handler calling back in does not start a second
  // reading loop.
  bool pumping = false;
  bool closed = false;
  std::unique_ptr<IconWindow> icon;
  std::vector<TrayPixmap> pixmaps;

  // The watch goes first, since its callback holds a raw pointer to this object. The icon goes
  // while the connection stands, and the flush sends its destroy requests before the connection
  // closes.
  ~Impl() {
    if (watch) g_source_remove(watch);
    icon.reset();
    if (c) xcb_flush(c.get());
  }

  // Watches `window` for its end; false when it is already gone.
  bool watchManager(xcb_window_t window) {
    // Checked, and so waited for: a window destroyed since its owner was asked for shows up as an
    // error here, instead of being kept as a manager whose end would never be reported.
    const std::uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c.get(), xcb_change_window_attributes_checked(c.get(), window, XCB_CW_EVENT_MASK, events)));
    return !error;
  }

  void findManager() {
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), selection), nullptr));
    manager = owner && owner->owner != XCB_NONE && watchManager(owner->owner) ? owner->owner : 0;
  }

  // The visual the manager asks icons to use (_NET_SYSTEM_TRAY_VISUAL), when it is one with an
  // alpha channel (depth 32); nothing otherwise, and the icon is opaque.
  xcb_visualtype_t* managerVisual(std::uint8_t* depth) const {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c.get(), xcb_get_property(c.get(), 0, manager, trayVisual, XCB_ATOM_VISUALID, 0, 1), nullptr));
    // A property that is not set comes back with format 0 and ends here too. The length is in
    // bytes, so 4 is one visual id.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return nullptr;
    xcb_visualid_t id = 0;
    std::memcpy(&id, xcb_get_property_value(reply.get()), sizeof id);
    xcb_visualtype_t* visual = findVisual(screen, id, depth);
    return visual && *depth == 32 ? visual : nullptr;
  }

  void dockNow() {
    // An icon already held makes this a no-op, so repeated dock() calls are harmless and
    // setManager() has to drop the old icon first.
    if (!manager || icon) return;
    auto made = std::make_unique<IconWindow>();
    made->c = c.get();
    made->window = xcb_generate_id(c.get());
    std::uint8_t depth = 0;
    xcb_visualtype_t* visual = managerVisual(&depth);
    // Presses are selected though handle() ignores them: the press gives this window the implicit
    // grab, which brings the release here even when the pointer has left.
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    if (visual) {
      // Transparent where the icon is: a window of the manager's visual needs its own colormap and
      // a border pixel of that depth.
      made->colormap = xcb_generate_id(c.get());
      xcb_create_colormap(c.get(), XCB_COLORMAP_ALLOC_NONE, made->colormap, screen->root, visual->visual_id);
      // X reads the values in the order of the mask's bits, lowest first: back pixel, border
      // pixel, event mask, colormap.
      const std::uint32_t values[] = {0, 0, events, made->colormap};
      xcb_create_window(c.get(), depth, made->window, screen->root, 0, 0, kFirstSide, kFirstSide, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual->visual_id,
                        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    } else {
      std::uint8_t rootDepth = 0;
      visual = findVisual(screen, screen->root_visual, &rootDepth);
      const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, events};
      xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, made->window, screen->root, 0, 0, kFirstSide, kFirstSide, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK,
                        values);
    }
    // Set before the dock request, so that it is there when the manager looks. By XEmbed's rules
    // the mapped flag asks the embedder to map the window, which is why it is not mapped here.
    const std::uint32_t info[] = {kXembedVersion, kXembedMapped};
    xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, made->window, xembedInfo, xembedInfo, 32, 2, info);
    constexpr std::string_view kClass = "vork-widget-tray\0VORKWidget\0";
    xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, made->window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(kClass.size()), kClass.data());
    made->surface =
        Ref<cairo_surface_t>::adopt(cairo_xcb_surface_create(c.get(), made->window, visual, made->width, made->height));

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = manager;
    message.type = opcode;
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = kRequestDock;
    message.data.data32[2] = made->window;
    // An empty event mask sends this to the client that created the manager's window. It is only
    // queued here; pump() flushes it.
    xcb_send_event(c.get(), 0, manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    icon = std::move(made);
  }

  void draw() {
    if (!icon) return;
    const TrayPixmap* p = nearestPixmap(pixmaps, std::min(icon->width, icon->height));
    const Ref<cairo_t> cr = Ref<cairo_t>::adopt(cairo_create(icon->surface.get()));
    // SOURCE replaces what is there instead of blending, so the ground's alpha is stored as given
    // and no earlier frame shows through.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 0);
    if (p) {
      // The icon's own ground around it, where the tray gives a window that is not square.
      const std::uint8_t* corner = p->argb.data();
      cairo_set_source_rgba(cr.get(), corner[1] / 255.0, corner[2] / 255.0, corner[3] / 255.0, corner[0] / 255.0);
    }
    cairo_paint(cr.get());
    if (p) {
      // IconPixmap's bytes (A, R, G, B, straight alpha) as Cairo's native, premultiplied words.
      const Ref<cairo_surface_t> image =
          Ref<cairo_surface_t>::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p->width, p->height));
      // Cairo wants a flush before its pixels are written directly and mark_dirty after. Rows are
      // stepped by stride, which is in bytes and may exceed width * 4.
      cairo_surface_flush(image.get());
      auto* data = cairo_image_surface_get_data(image.get());
      const int stride = cairo_image_surface_get_stride(image.get());
      for (int y = 0; y < p->height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < p->width; ++x) {
          const std::uint8_t* px = &p->argb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p->width) +
                                             static_cast<std::size_t>(x)) *
                                            4];
          const std::uint32_t a = px[0];
          // Adding 127 rounds to the nearest: 201 at alpha 128 is 25728, and (25728 + 127) / 255
          // gives 101 where plain division gives 100. The result never exceeds a, as premultiplied
          // colour requires.
          const auto pre = [a](std::uint32_t v) { return (v * a + 127) / 255; };
          row[x] = (a << 24) | (pre(px[1]) << 16) | (pre(px[2]) << 8) | pre(px[3]);
        }
      }
      cairo_surface_mark_dirty(image.get());
      const int side = std::min(icon->width, icon->height);
      // One factor for both axes keeps the shape: a 44 by 44 pixmap in a 30 by 22 window is scaled
      // by 0.5 and moved right by 4. The move comes before the scaling, so it is in window pixels.
      const double scale = static_cast<double>(side) / std::max(p->width, p->height);
      cairo_translate(cr.get(), (icon->width - p->width * scale) / 2, (icon->height - p->height * scale) / 2);
      cairo_scale(cr.get(), scale, scale);
      // Back to OVER, so that soft edges blend into the ground; SOURCE would also clear the ground
      // outside the image.
      cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
      cairo_set_source_surface(cr.get(), image.get(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
      cairo_paint(cr.get());
    }
    cairo_surface_flush(icon->surface.get());
  }

  void setManager(xcb_window_t window) {
    const XembedManager before = manager ? XembedManager::present : XembedManager::absent;
    icon.reset();
    manager = window;
    if (wanted) dockNow();
    const XembedManager now = manager ? XembedManager::present : XembedManager::absent;
    // One manager replacing another is told as present again, while absent to absent is silent.
    // The handler runs last, when the new state is complete, as it may call dock() or undock().
    if ((before != now || now == XembedManager::present) && handlers.manager) handlers.manager(now);
  }

  void handle(const xcb_generic_event_t& event) {
    // The top bit marks events sent by other clients, as MANAGER messages are; it is masked off so
    // that they match. X errors have type 0 and fall to the default.
    switch (event.response_type & 0x7F) {
      case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (icon && e.window == icon->window && e.count == 0) draw();
        return;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (!icon || e.window != icon->window) return;
        // A mere move is reported here too and needs no redraw.
        if (e.width == icon->width && e.height == icon->height) return;
        icon->width = e.width;
        icon->height = e.height;
        // Cairo does not follow the window's size by itself and would go on drawing for the old
        // one.
        cairo_xcb_surface_set_size(icon->surface.get(), icon->width, icon->height);
        draw();
        return;
      }
      case XCB_BUTTON_RELEASE: {
        // On the release: the press's implicit grab is over by then, and the menu's own grab can
        // be had.
        const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
        if (!icon || e.event != icon->window) return;
        // Letting go outside the icon cancels the click.
        if (e.event_x < 0 || e.event_y < 0 || e.event_x >= icon->width || e.event_y >= icon->height) return;
        if (e.detail == 1 && handlers.activate) handlers.activate();
        if (e.detail == 3 && handlers.menu) handlers.menu(e.root_x, e.root_y);
        return;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        // The icon's own end is reported here as well and is passed over.
        if (manager && e.window == manager) setManager(0);
        return;
      }
      case XCB_CLIENT_MESSAGE: {
        // A new manager says so to every client on the root (the ICCCM's MANAGER message).
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (e.window != screen->root || e.type != managerMessage || e.format != 32) return;
        // MANAGER serves every manager selection, so one for another selection or another screen's
        // tray is skipped.
        if (e.data.data32[1] != selection) return;
        const xcb_window_t owner = e.data.data32[2];
        setManager(owner != XCB_NONE && watchManager(owner) ? owner : 0);
        return;
      }
      default:
        return;
    }
  }

  // Reads every event there is, queued or on the socket, and sends what was asked. Events that a
  // handler's requests bring are read by the outer run.
  void pump() {
    // dock(), undock() and show() called from a handler end up here again and only flush and check
    // the connection. Members are used after handlers return, so a handler must not destroy the
    // XembedIcon.
    if (!pumping) {
      pumping = true;
      while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c.get())}) handle(*event);
      pumping = false;
    }
    xcb_flush(c.get());
    // closed is set before the handlers run, so this happens once and calls they make back in send
    // nothing more.
    if (!closed && xcb_connection_has_error(c.get())) {
      closed = true;
      icon.reset();
      // Zeroed as it is removed, so that the destructor does not remove the source again.
      if (watch) g_source_remove(std::exchange(watch, 0));
      if (handlers.failed) handlers.failed(Error::failure("the tray's X display connection closed"));
      if (manager) {
        manager = 0;
        if (handlers.manager) handlers.manager(XembedManager::absent);
      }
    }
  }
};

XembedIcon::XembedIcon() : impl_(std::make_unique<Impl>()) {}
XembedIcon::~XembedIcon() = default;

// Has three outcomes: an error, a null pointer when DISPLAY is unset or empty, or an open icon
// that is not docked yet.
Result<std::unique_ptr<XembedIcon>> XembedIcon::open(XembedHandlers handlers) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;  // a session without X: nothing to dock in
  int screenNumber = 0;
  XcbConnection c(xcb_connect(display, &screenNumber));
  // xcb_connect never returns null; a failure shows only in the connection's error state.
  if (xcb_connection_has_error(c.get()))
    return fail(Error::failure("cannot open the X display " + std::string(display)));

  std::unique_ptr<XembedIcon> made(new XembedIcon());
  Impl& s = *made->impl_;
  s.handlers = std::move(handlers);
  s.c = std::move(c);
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(s.c.get()));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return fail(Error::failure("the X display " + std::string(display) + " has no such screen"));
  s.screen = screens.data;
  s.selection = internAtom(s.c.get(), "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
  s.opcode = internAtom(s.c.get(), "_NET_SYSTEM_TRAY_OPCODE");
  s.trayVisual = internAtom(s.c.get(), "_NET_SYSTEM_TRAY_VISUAL");
  s.xembedInfo = internAtom(s.c.get(), "_XEMBED_INFO");
  s.managerMessage = internAtom(s.c.get(), "MANAGER");
  // The root first, then the owner: a manager that comes in between is heard by its MANAGER.
  const std::uint32_t rootEvents[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_change_window_attributes(s.c.get(), s.screen->root, XCB_CW_EVENT_MASK, rootEvents);
  s.findManager();
  // The callback is given Impl's address, which stays the same when the owning pointer is returned
  // to the caller.
  s.watch = g_unix_fd_add(
      xcb_get_file_descriptor(s.c.get()), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      +[](int, GIOCondition, gpointer self) -> gboolean {
        auto& impl = *static_cast<Impl*>(self);
        impl.pump();
        if (impl.closed) {
          impl.watch = 0;
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &s);
  // Waiting for the replies above may have moved events into XCB's queue, where the socket no
  // longer signals them, so they are read now. A handler can therefore run before open() returns.
  s.pump();
  return made;
}

// The manager found while opening is not announced through the handler, so it has to be asked for
// here.
XembedManager XembedIcon::manager() const { return impl_->manager ? XembedManager::present : XembedManager::absent; }

// Without a manager only the wish is recorded, and setManager() docks once one appears.
void XembedIcon::dock() {
  Impl& s = *impl_;
  if (s.closed) return;
  s.wanted = true;
  s.dockNow();
  s.pump();
}

void XembedIcon::undock() {
  Impl& s = *impl_;
  s.wanted = false;
  s.icon.reset();
  if (!s.closed) s.pump();
}

// The pixmaps are kept even while nothing is docked, and the next window's first expose draws
// them.
void XembedIcon::show(const std::vector<TrayPixmap>& icon) {
  Impl& s = *impl_;
  if (s.pixmaps == icon) return;
  s.pixmaps = icon;
  if (s.closed) return;
  s.draw();
  s.pump();
}

}  // namespace vork::host
