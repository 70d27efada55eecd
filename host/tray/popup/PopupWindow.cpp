#include "host/tray/popup/PopupWindow.h"

#include <poll.h>
#include <unistd.h>

#include <cairo-xcb.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Handles.h"
#include "host/tray/popup/PopupLayout.h"
#include "host/tray/popup/PopupPainter.h"
#include "host/x11/Xcb.h"

namespace vork::host {
namespace {

// The keys the popup answers (X11's keysyms, from <X11/keysymdef.h>).
constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kKeypadEnter = 0xff8d;
constexpr xcb_keysym_t kSpace = 0x20;
constexpr xcb_keysym_t kUp = 0xff52;
constexpr xcb_keysym_t kDown = 0xff54;
constexpr xcb_keysym_t kKeypadUp = 0xff97;
constexpr xcb_keysym_t kKeypadDown = 0xff99;

// The wheel's buttons: a turn of the wheel neither chooses nor dismisses.
constexpr xcb_button_t kWheelFirst = 4;
constexpr xcb_button_t kWheelLast = 7;

// A grab is refused while another client holds one: the tray's own implicit grab, when it opened
// the popup on a button's press and the release has not come yet, or a panel's menu closing. X
// says nothing when a grab ends, so it is asked again, a few times a second, for a bounded while.
constexpr auto kGrabPatience = std::chrono::milliseconds(1500);
constexpr int kGrabRetryMs = 30;

// The root window's resource database, where desktops keep Xft.dpi.
std::string resources(xcb_connection_t* c, xcb_window_t root) {
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16), nullptr));
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// A list of 32-bit numbers on the root window; empty when it is not there.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t root, std::string_view name) {
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, internAtom(c, name), XCB_ATOM_CARDINAL, 0, 1024), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {first, first + xcb_get_property_value_length(reply.get()) / 4};
}

// Where the popup may go: the work area of the desktop shown (_NET_WORKAREA, the screen less the
// panels' struts, where the window manager gives one), so that a popup opened from a panel keeps
// off it; the whole screen otherwise.
PopupBox popupArea(xcb_connection_t* c, const xcb_screen_t* screen) {
  const PopupBox whole{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  const std::vector<std::uint32_t> current = cardinals(c, screen->root, "_NET_CURRENT_DESKTOP");
  const std::size_t desktop = current.empty() ? 0 : current[0];
  const std::vector<std::uint32_t> areas = cardinals(c, screen->root, "_NET_WORKAREA");
  if (desktop >= areas.size() / 4) return whole;
  const auto at = [&](std::size_t i) {
    return static_cast<int>(std::min<std::uint32_t>(areas[4 * desktop + i], 1u << 15));
  };
  const PopupBox work{at(0), at(1), at(2), at(3)};
  // One that is empty or reaches past the screen is a window manager's mistake: the screen serves.
  if (work.width <= 0 || work.height <= 0 || work.x + work.width > whole.width || work.y + work.height > whole.height)
    return whole;
  return work;
}

// Whole pixels per logical pixel from "Xft.dpi:\t192" (96 is 1), within 1 to 3, as the card has it.
int scaleOf(const std::string& database) {
  constexpr std::string_view kKey = "Xft.dpi:";
  for (std::size_t at = 0; at < database.size();) {
    const std::size_t end = std::min(database.find('\n', at), database.size());
    const std::string_view line(database.data() + at, end - at);
    if (line.starts_with(kKey)) {
      const std::string value(line.substr(kKey.size()));
      char* rest = nullptr;
      const double dpi = std::strtod(value.c_str(), &rest);
      if (rest != value.c_str() && std::isfinite(dpi) && dpi > 0)
        return std::clamp(static_cast<int>(std::lround(dpi / 96)), 1, 3);
    }
    at = end + 1;
  }
  return 1;
}

// The first keysym of every keycode, which is the unshifted one that the popup's keys are.
class KeyMap {
 public:
  KeyMap(xcb_connection_t* c, const xcb_setup_t* setup) : first_(setup->min_keycode) {
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!reply || reply->keysyms_per_keycode == 0) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    for (int k = 0; k < count; ++k) keysyms_.push_back(syms[k * reply->keysyms_per_keycode]);
  }
  xcb_keysym_t of(xcb_keycode_t code) const {
    const int at = code - first_;
    return at >= 0 && static_cast<std::size_t>(at) < keysyms_.size() ? keysyms_[static_cast<std::size_t>(at)] : 0;
  }

 private:
  int first_;
  std::vector<xcb_keysym_t> keysyms_;
};

enum class Held { pointer, keyboard };

// Whether the grab is held now; an error when the server refuses it outright.
Result<bool> grab(xcb_connection_t* c, xcb_window_t root, Held what) {
  std::uint8_t status = 0;
  if (what == Held::pointer) {
    // On the root, reported there (owner_events off): every press anywhere comes to the popup,
    // which tells its own rows from outside by the coordinates.
    const std::uint16_t events =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    const XcbReply<xcb_grab_pointer_reply_t> reply(
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, root, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                                XCB_NONE, XCB_CURRENT_TIME),
                               nullptr));
    if (!reply) return fail(Error::failure("cannot grab the pointer", "the display refused the request"));
    status = reply->status;
  } else {
    const XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (!reply) return fail(Error::failure("cannot grab the keyboard", "the display refused the request"));
    status = reply->status;
  }
  return status == XCB_GRAB_STATUS_SUCCESS;
}

// Whether `input` has closed (or failed): the one who asked for the popup has gone.
bool inputClosed(int input) {
  char buffer[256];
  const ssize_t n = ::read(input, buffer, sizeof buffer);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

enum class Wait { event, inputClosed, timedOut };

Wait waitOn(xcb_connection_t* c, int input, int timeoutMs) {
  pollfd fds[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {input, POLLIN, 0}};
  const int ready = ::poll(fds, input >= 0 ? 2 : 1, timeoutMs);
  if (ready > 0 && fds[1].revents && inputClosed(input)) return Wait::inputClosed;
  return ready == 0 ? Wait::timedOut : Wait::event;
}

// Both grabs, asked again while another client holds either; nothing when `input` closed meanwhile.
Result<bool> grabBoth(xcb_connection_t* c, xcb_window_t root, int input) {
  const auto until = std::chrono::steady_clock::now() + kGrabPatience;
  for (const Held what : {Held::pointer, Held::keyboard}) {
    while (!TRY(grab(c, root, what))) {
      if (std::chrono::steady_clock::now() >= until)
        return fail(Error::failure(what == Held::pointer ? "cannot grab the pointer" : "cannot grab the keyboard",
                                   "another program holds it"));
      if (waitOn(c, input, kGrabRetryMs) == Wait::inputClosed) return false;
    }
  }
  return true;
}

class Popup {
 public:
  Popup(XcbConnection c, xcb_screen_t* screen, const PopupRequest& request, int scale)
      : c_(std::move(c)),
        screen_(screen),
        items_(request.items),
        keys_(c_.get(), xcb_get_setup(c_.get())),
        painter_(scale) {
    const PopupBox area = popupArea(c_.get(), screen);
    layout_ =
        layOutPopup(items_, scale, area.width, [this](const std::string& label) { return painter_.labelWidth(label); });
    box_ = placePopup(request.x, request.y, layout_.width, layout_.height, area);
  }

  ~Popup() {
    surface_.reset();
    if (window_ != 0) xcb_destroy_window(c_.get(), window_);
    xcb_flush(c_.get());
  }

  Result<std::optional<std::string>> run(int input) {
    if (!TRY(grabBoth(c_.get(), screen_->root, input))) return std::nullopt;
    create();
    for (;;) {
      while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c_.get())})
        if (auto outcome = handle(*event)) return std::move(*outcome);
      if (xcb_connection_has_error(c_.get()))
        return fail(Error::failure("the popup lost its display", "the connection to the X server broke"));
      xcb_flush(c_.get());
      if (waitOn(c_.get(), input, -1) == Wait::inputClosed) return std::nullopt;
    }
  }

 private:
  void create() {
    xcb_connection_t* c = c_.get();
    window_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    // The ground's own colour as the window's background, so that the first frame is never white.
    const std::uint32_t values[] = {0x16182a, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen_->root, static_cast<std::int16_t>(box_.x),
                      static_cast<std::int16_t>(box_.y), static_cast<std::uint16_t>(box_.width),
                      static_cast<std::uint16_t>(box_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      mask, values);
    const std::string wmClass = std::string(kPopupWindowClass) + '\0' + kPopupWindowClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    // What compositors read to draw it as a menu (a shadow, no fade).
    const xcb_atom_t type = internAtom(c, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, internAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &type);
    surface_ =
        Ref<cairo_surface_t>::adopt(cairo_xcb_surface_create(c, window_, visualOf(screen_), box_.width, box_.height));
    xcb_map_window(c, window_);
    xcb_flush(c);
  }

  void draw() {
    const auto cr = Ref<cairo_t>::adopt(cairo_create(surface_.get()));
    // Drawn aside and shown at once: a row lit under a moving pointer never flickers.
    cairo_push_group(cr.get());
    painter_.paint(cr.get(), layout_, items_, lit_);
    cairo_pop_group_to_source(cr.get());
    cairo_paint(cr.get());
    cairo_surface_flush(surface_.get());
  }

  void light(std::optional<std::size_t> row) {
    if (row == lit_) return;
    lit_ = row;
    draw();
  }

  // The choosable row under a point of the root window.
  std::optional<std::size_t> choosableAt(int rootX, int rootY) const {
    const auto row = rowAt(layout_, rootX - box_.x, rootY - box_.y);
    if (row && choosable(items_[*row])) return row;
    return std::nullopt;
  }

  // The popup's outcome once an event decides it: the chosen id, or nothing for a dismissal.
  std::optional<std::optional<std::string>> handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
      case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) draw();
        return std::nullopt;
      case XCB_MOTION_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        light(choosableAt(e.root_x, e.root_y));
        return std::nullopt;
      }
      case XCB_BUTTON_PRESS: {
        const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
        if (e.detail >= kWheelFirst && e.detail <= kWheelLast) return std::nullopt;
        // A press outside dismisses; inside, the release decides.
        if (!box_.contains(e.root_x, e.root_y)) return std::optional<std::string>();
        return std::nullopt;
      }
      case XCB_BUTTON_RELEASE: {
        const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
        if (e.detail >= kWheelFirst && e.detail <= kWheelLast) return std::nullopt;
        if (const auto row = choosableAt(e.root_x, e.root_y)) return std::optional<std::string>(items_[*row].id);
        return std::nullopt;
      }
      case XCB_KEY_PRESS: {
        const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
        switch (keys_.of(e.detail)) {
          case kEscape:
            return std::optional<std::string>();
          case kUp:
          case kKeypadUp:
            light(stepChoice(items_, lit_, PopupStep::up));
            return std::nullopt;
          case kDown:
          case kKeypadDown:
            light(stepChoice(items_, lit_, PopupStep::down));
            return std::nullopt;
          case kReturn:
          case kKeypadEnter:
          case kSpace:
            if (lit_) return std::optional<std::string>(items_[*lit_].id);
            return std::nullopt;
          default:
            return std::nullopt;
        }
      }
      default:
        return std::nullopt;
    }
  }

  XcbConnection c_;
  xcb_screen_t* screen_;
  std::vector<PopupItem> items_;
  KeyMap keys_;
  PopupPainter painter_;
  PopupLayout layout_;
  PopupBox box_;
  xcb_window_t window_ = 0;
  Ref<cairo_surface_t> surface_;
  std::optional<std::size_t> lit_;
};

}  // namespace

Result<std::optional<std::string>> showPopup(const PopupRequest& request, int input) {
  int screenNumber = 0;
  XcbConnection c(xcb_connect(nullptr, &screenNumber));
  if (xcb_connection_has_error(c.get())) {
    const char* display = std::getenv("DISPLAY");
    return fail(Error::failure("cannot open the display for the popup menu",
                               display && *display ? std::string("DISPLAY is ") + display : "DISPLAY is not set"));
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return fail(Error::failure("cannot open the display for the popup menu", "it has no such screen"));
  xcb_screen_t* screen = screens.data;
  const int scale = scaleOf(resources(c.get(), screen->root));
  Popup popup(std::move(c), screen, request, scale);
  return popup.run(input);
}

}  // namespace vork::host
