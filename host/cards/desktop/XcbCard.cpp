#include "host/cards/desktop/XcbCard.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <cairo-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "base/Handles.h"
#include "cardview/Renderer.h"
#include "host/cards/DragGesture.h"
#include "host/cards/FirstPlace.h"
#include "host/cards/desktop/CardScale.h"
#include "host/cards/desktop/XcbDesktop.h"
#include "host/x11/Xcb.h"

namespace vork::host {
namespace {

using vork::cardview::View;

struct EwmhDeleter {
  void operator()(xcb_ewmh_connection_t* e) const {
    xcb_ewmh_connection_wipe(e);
    delete e;
  }
};
// ICCCM's WM_SIZE_HINTS flags and WM_HINTS flags (xcb-icccm has them; two numbers do not need it).
constexpr std::uint32_t kUserPosition = 1;
constexpr std::uint32_t kMinSize = 16;
constexpr std::uint32_t kMaxSize = 32;
// Marks the input field of WM_HINTS as set; without it the 0 there would be ignored.
constexpr std::uint32_t kInputHint = 1;
// Motif's hints, which every window manager reads for "no decorations".
constexpr std::uint32_t kMotifDecorations = 2;

class XcbCard final : public CardSurface {
 public:
  XcbCard(XcbConnection c, int screenNumber, const CardLook& look, std::optional<CardPosition> at,
          const vork::cardview::Renderer& renderer)
      : c_(std::move(c)), screenNumber_(screenNumber), look_(look), renderer_(renderer) {
    const xcb_setup_t* setup = xcb_get_setup(c_.get());
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    screen_ = screens.data;
    ewmh_.reset(new xcb_ewmh_connection_t{});
    xcb_ewmh_init_atoms_replies(ewmh_.get(), xcb_ewmh_init_atoms(c_.get(), ewmh_.get()), nullptr);
    wmProtocols_ = internAtom(c_.get(), "WM_PROTOCOLS");
    wmDelete_ = internAtom(c_.get(), "WM_DELETE_WINDOW");
    motifHints_ = internAtom(c_.get(), "_MOTIF_WM_HINTS");
    scale_ = scaleForDpi(xftDpi(resources()));
    placedAt_ = at;
    stacking_ = offeredStacking(*ewmh_, screenNumber_);
    create(at.value_or(firstPlace(workArea(*ewmh_, screenNumber_), pixels(look_.points.width),
                                  pixels(look_.points.height), kFirstPlaceMargin * scale_)));
  }

  ~XcbCard() override {
    // The Cairo surface draws on the window, so it goes first; the flush sends the destroy request
    // while the connection is still open.
    surface_.reset();
    if (window_ != 0) xcb_destroy_window(c_.get(), window_);
    xcb_flush(c_.get());
  }

  WatchedFd connection() override {
    return {.fd = xcb_get_file_descriptor(c_.get()),
            .beforeWait = [this]() -> std::optional<DayWake> {
              // Events read while waiting for a reply wait in xcb's queue, where poll cannot see them.
              while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(c_.get())})
                if (handle(*event)) return DayWake::stop;
              // Requests made while handling events must leave before the wait, or they could sit
              // in the buffer until the next wake.
              xcb_flush(c_.get());
              // A lost connection is found here: the polling calls just give null, as they do when
              // no event is there.
              if (xcb_connection_has_error(c_.get())) return DayWake::stop;
              return std::nullopt;
            },
            .ready = [this](short) -> std::optional<DayWake> {
              // This call reads the socket as well as the queue. The loop empties both, since one
              // wake may bring several events.
              while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c_.get())})
                if (handle(*event)) return DayWake::stop;
              if (xcb_connection_has_error(c_.get())) return DayWake::stop;
              return std::nullopt;
            }};
  }

  void show(const View& view) override {
    // Kept even when draw() cannot paint yet: the map event draws the stored view later.
    view_ = view;
    draw();
  }

  std::optional<CardPosition> movedTo() const override {
    // Asked once more: the last move may not have been heard when a stop came.
    std::optional<CardPosition> at = position();
    // When the server gives no answer, the last position heard stands in. A card placed at 24, 24
    // and still there gives nothing; one now at 300, 24 gives that.
    if (!at) at = lastAt_;
    if (!placedAt_ || !at || *placedAt_ == *at) return std::nullopt;
    return at;
  }

 private:
  // Rounded up so that a fractional size loses no part of a pixel: 170.5 points give 171 pixels at
  // scale 1 and 341 at scale 2.
  int pixels(double points) const { return static_cast<int>(std::ceil(points * scale_)); }

  // The root window's resource database, where desktops keep Xft.dpi.
  std::string resources() const {
    // The length limit counts 4-byte units, so at most 262144 bytes are read.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_.get(), xcb_get_property(c_.get(), 0, screen_->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
        nullptr));
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }

  // `count` is in elements of `format` bits, not in bytes: 18 for the 32-bit size hints, the
  // number of bytes for text.
  void setProperty(xcb_atom_t name, xcb_atom_t type, std::uint8_t format, const void* data, std::size_t count) {
    xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, window_, name, type, format, static_cast<std::uint32_t>(count),
                        data);
  }

  // The place is the user's (given, remembered) or the card's first one: either way the window
  // manager is to keep it rather than place the card where it likes.
  void setSizeHints(CardPosition at) {
    const std::uint32_t w = static_cast<std::uint32_t>(pixels(look_.points.width));
    const std::uint32_t h = static_cast<std::uint32_t>(pixels(look_.points.height));
    std::uint32_t hints[18] = {};
    hints[0] = kMinSize | kMaxSize | kUserPosition;
    hints[1] = static_cast<std::uint32_t>(at.x);
    hints[2] = static_cast<std::uint32_t>(at.y);
    hints[5] = hints[7] = w;
    hints[6] = hints[8] = h;
    setProperty(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, hints, 18);
  }

  // A place remembered on a larger screen (a monitor since unplugged), or a drag the card follows
  // past the screen's edge, would hide the card: it stays wholly on the screen.
  CardPosition onScreen(CardPosition p) const {
    return {.x = std::clamp(p.x, 0, std::max(0, screen_->width_in_pixels - pixels(look_.points.width))),
            .y = std::clamp(p.y, 0, std::max(0, screen_->height_in_pixels - pixels(look_.points.height)))};
  }

  void create(CardPosition at) {
    const CardPosition origin = onScreen(at);
    window_ = xcb_generate_id(c_.get());
    const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, stacking_ == CardStacking::byCard ? 1u : 0u,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                        XCB_EVENT_MASK_BUTTON_1_MOTION};
    xcb_create_window(c_.get(), XCB_COPY_FROM_PARENT, window_, screen_->root, static_cast<std::int16_t>(origin.x),
                      static_cast<std::int16_t>(origin.y), static_cast<std::uint16_t>(pixels(look_.points.width)),
                      static_cast<std::uint16_t>(pixels(look_.points.height)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, mask, values);
    // A change of Xft.dpi, or of the window manager, shows on the root window; so does every other
    // window's restacking, which a card that keeps itself at the bottom must hear.
    const std::uint32_t rootEvents[] = {stacking_ == CardStacking::byCard
                                            ? std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE} |
                                                  std::uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY}
                                            : std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE}};
    xcb_change_window_attributes(c_.get(), screen_->root, XCB_CW_EVENT_MASK, rootEvents);

    setProperty(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, look_.title.data(), look_.title.size());
    xcb_ewmh_set_wm_name(ewmh_.get(), window_, static_cast<std::uint32_t>(look_.title.size()), look_.title.data());
    // Instance and class both the desktop entry's id, so that docks and task switchers find its entry.
    const std::string wmClass = look_.appId + '\0' + look_.appId + '\0';
    setProperty(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.data(), wmClass.size());
    setProperty(wmProtocols_, XCB_ATOM_ATOM, 32, &wmDelete_, 1);
    // The card takes no keyboard focus: it has nothing to type into.
    const std::uint32_t wmHints[9] = {kInputHint, 0};
    setProperty(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, wmHints, 9);
    const std::uint32_t motif[5] = {kMotifDecorations, 0, 0, 0, 0};
    setProperty(motifHints_, motifHints_, 32, motif, 5);
    setSizeHints(origin);
    xcb_ewmh_set_wm_pid(ewmh_.get(), window_, static_cast<std::uint32_t>(::getpid()));
    // Read by the window manager when the window maps.
    xcb_atom_t type = ewmh_->_NET_WM_WINDOW_TYPE_UTILITY;
    xcb_ewmh_set_wm_window_type(ewmh_.get(), window_, 1, &type);
    xcb_atom_t state[] = {ewmh_->_NET_WM_STATE_BELOW, ewmh_->_NET_WM_STATE_STICKY, ewmh_->_NET_WM_STATE_SKIP_TASKBAR,
                          ewmh_->_NET_WM_STATE_SKIP_PAGER};
    xcb_ewmh_set_wm_state(ewmh_.get(), window_, 4, state);
    xcb_ewmh_set_wm_desktop(ewmh_.get(), window_, kEveryDesktop);

    visual_ = visualOf(screen_);
    surface_ = Ref<cairo_surface_t>::adopt(
        cairo_xcb_surface_create(c_.get(), window_, visual_, pixels(look_.points.width), pixels(look_.points.height)));
    xcb_map_window(c_.get(), window_);
    if (stacking_ == CardStacking::byCard) lower();
    xcb_flush(c_.get());
  }

  // A window manager that keeps nothing below came (or went, for one that does): the card starts
  // again as the other kind of window, where it stands. A window's override-redirect counts only
  // when it maps, and a managed window is the manager's until withdrawn: a new window is simplest.
  void restack(CardStacking stacking) {
    if (stacking == stacking_) return;
    const CardPosition at = lastAt_.value_or(placedAt_.value_or(CardPosition{}));
    stacking_ = stacking;
    surface_.reset();
    xcb_destroy_window(c_.get(), window_);
    mapped_ = false;
    drag_.release();
    ownDrag_.reset();
    handedOver_.reset();
    kept_.reset();
    create(at);
  }

  // To the bottom of the screen's stack: below every window, above the root's wallpaper.
  void lower() {
    const std::uint32_t bottom[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(c_.get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, bottom);
  }

  void moveTo(CardPosition at) {
    const CardPosition p = onScreen(at);
    const std::uint32_t place[] = {static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y)};
    xcb_configure_window(c_.get(), window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  }

  // A window manager that manages the window by then acts on these; one that read the properties
  // at the map has nothing left to do.
  void requestDesktopState() {
    xcb_ewmh_request_change_wm_state(ewmh_.get(), screenNumber_, window_, XCB_EWMH_WM_STATE_ADD,
                                     ewmh_->_NET_WM_STATE_BELOW, ewmh_->_NET_WM_STATE_STICKY,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_ewmh_request_change_wm_desktop(ewmh_.get(), screenNumber_, window_, kEveryDesktop,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
  }

  std::optional<CardPosition> position() const {
    // A window manager may put the window inside a frame, and its own coordinates are then
    // relative to that frame. Translating its origin to the root window gives the place on the
    // screen either way.
    const XcbReply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        c_.get(), xcb_translate_coordinates(c_.get(), window_, screen_->root, 0, 0), nullptr));
    if (!reply) return std::nullopt;
    return CardPosition{reply->dst_x, reply->dst_y};
  }

  void draw() {
    // Callers come in no fixed order: show() may run before the map, and the map event before any
    // view.
    if (!view_ || !mapped_ || !surface_) return;
    auto drawing = renderer_.draw(*view_, look_.points, scale_);
    auto& bitmap = drawing.bitmap;
    // The image borrows the bitmap's memory. `drawing` is declared earlier and so destroyed later,
    // which keeps the pixels valid.
    const auto image = Ref<cairo_surface_t>::adopt(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_ARGB32,
                                            bitmap.width, bitmap.height, bitmap.width * 4));
    const auto cr = Ref<cairo_t>::adopt(cairo_create(surface_.get()));
    // Replaces the window's pixels, alpha included, instead of blending the new frame over the old
    // one.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), image.get(), 0, 0);
    cairo_paint(cr.get());
    // Cairo's pending work goes to xcb first, then xcb's buffer to the server; reversed, part of
    // the frame could stay behind.
    cairo_surface_flush(surface_.get());
    xcb_flush(c_.get());
  }

  void rescale() {
    const int scale = scaleForDpi(xftDpi(resources()));
    if (scale == scale_) return;
    scale_ = scale;
    const std::uint32_t size[] = {static_cast<std::uint32_t>(pixels(look_.points.width)),
                                  static_cast<std::uint32_t>(pixels(look_.points.height))};
    setSizeHints(lastAt_.value_or(placedAt_.value_or(CardPosition{})));
    xcb_configure_window(c_.get(), window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    cairo_xcb_surface_set_size(surface_.get(), static_cast<int>(size[0]), static_cast<int>(size[1]));
    draw();
  }

  // True when the event ends the card.
  bool handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
      case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) draw();
        return false;
      case XCB_MAP_NOTIFY: {
        const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        // The root's substructure tells of every window's map, the card's own included, twice.
        if (map.window != window_ || map.event != window_) return false;
        mapped_ = true;
        if (stacking_ == CardStacking::byWindowManager) requestDesktopState();
        lastAt_ = position();
        if (!placedAt_) placedAt_ = lastAt_;
        draw();
        return false;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configure.window == window_ && configure.event == window_ && mapped_)
          if (const auto p = position()) lastAt_ = p;
        // The window manager tells of each move it makes with a notify of its own, in root
        // coordinates (ICCCM): the place it gave then, not where the card stands when it reads this.
        if (configure.window == window_ && (configure.response_type & 0x80) != 0 && kept_ &&
            kept_->takesBack({configure.x, configure.y}))
          moveTo(kept_->at());
        // Kept at the bottom: raised itself (above_sibling names the window below it), or another
        // window sent to the bottom under it.
        if (stacking_ == CardStacking::byCard &&
            ((configure.window == window_) == (configure.above_sibling != XCB_NONE)))
          lower();
        return false;
      }
      case XCB_CIRCULATE_NOTIFY:
        if (stacking_ == CardStacking::byCard) lower();
        return false;
      case XCB_BUTTON_PRESS: {
        const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
        if (press.detail != XCB_BUTTON_INDEX_1) return false;
        drag_.press({press.root_x, press.root_y});
        // Where the card stood when it was pressed: the window gives its place relative to it.
        pressedAt_ = CardPosition{press.root_x - press.event_x, press.root_y - press.event_y};
        ownDrag_.reset();
        handedOver_.reset();
        kept_.reset();
        return false;
      }
      case XCB_MOTION_NOTIFY: {
        const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        const CardPosition pointer{motion.root_x, motion.root_y};
        if (ownDrag_)
          moveTo(ownDrag_->cardAt(pointer));
        else if (const auto from = drag_.motion(pointer, kDragThreshold * scale_))
          beginDrag(CardDrag{.pointerFrom = *from, .cardFrom = pressedAt_}, pointer, motion.time);
        return false;
      }
      case XCB_BUTTON_RELEASE: {
        const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
        if (release.detail == XCB_BUTTON_INDEX_1) endDrag({release.root_x, release.root_y});
        return false;
      }
      case XCB_PROPERTY_NOTIFY: {
        const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t&>(event).atom;
        if (atom == XCB_ATOM_RESOURCE_MANAGER) rescale();
        if (atom == ewmh_->_NET_SUPPORTED || atom == ewmh_->_NET_SUPPORTING_WM_CHECK)
          restack(offeredStacking(*ewmh_, screenNumber_));
        return false;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        return message.type == wmProtocols_ && message.data.data32[0] == wmDelete_;
      }
      default:
        return false;
    }
  }

  // The press has become a drag: the card catches up with the pointer at once, and then follows it
  // by its own moves, or by the window manager's from where the pointer now is. Whether the
  // manager honours the place the move is said to start from or the pointer's place at its grab,
  // the card then keeps the pointer where it was pressed on the card. One that would be handed a
  // move after the button went up (press, motion and release all came at once) would start a move
  // that no release ends (xfwm4 keeps the card glued to the pointer): the card moves itself.
  void beginDrag(CardDrag drag, CardPosition pointer, xcb_timestamp_t time) {
    moveTo(drag.cardAt(pointer));
    if (stacking_ == CardStacking::byCard) {
      ownDrag_ = drag;
      return;
    }
    const auto held = pointerWhileHeld();
    if (!held) {
      ownDrag_ = drag;  // its release is on the way to the card
      return;
    }
    moveTo(drag.cardAt(*held));
    handOverMove(*held, time);
    handedOver_ = drag;
  }

  // The primary button went up over the card: a drag the card followed ends where the pointer let
  // go; one handed to the window manager that reaches the card's release was never taken up by
  // it, or only too late (it would wait for a release that has gone): cancelled, and the card
  // moves by the drag itself, and keeps that place against what is left of the manager's move
  // (see KeptPlace).
  void endDrag(CardPosition pointer) {
    drag_.release();
    if (handedOver_) {
      xcb_ewmh_request_wm_moveresize(ewmh_.get(), screenNumber_, window_, static_cast<std::uint32_t>(pointer.x),
                                     static_cast<std::uint32_t>(pointer.y), XCB_EWMH_WM_MOVERESIZE_CANCEL,
                                     XCB_BUTTON_INDEX_1, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
      kept_.emplace(onScreen(handedOver_->cardAt(pointer)));
      moveTo(kept_->at());
    } else if (ownDrag_) {
      moveTo(ownDrag_->cardAt(pointer));
    }
    handedOver_.reset();
    ownDrag_.reset();
    xcb_flush(c_.get());
  }

  // Where the pointer is while the primary button is still down; nothing once it has gone up.
  std::optional<CardPosition> pointerWhileHeld() const {
    const XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c_.get(), xcb_query_pointer(c_.get(), screen_->root), nullptr));
    if (!reply || (reply->mask & XCB_BUTTON_MASK_1) == 0) return std::nullopt;
    return CardPosition{reply->root_x, reply->root_y};
  }

  // The window manager moves the window from here on, as a drag that started at `from` (the
  // pointer, on the root window): it needs the pointer, which the press grabbed for us.
  void handOverMove(CardPosition from, xcb_timestamp_t time) {
    xcb_ungrab_pointer(c_.get(), time);
    xcb_ewmh_request_wm_moveresize(ewmh_.get(), screenNumber_, window_, static_cast<std::uint32_t>(from.x),
                                   static_cast<std::uint32_t>(from.y), XCB_EWMH_WM_MOVERESIZE_MOVE, XCB_BUTTON_INDEX_1,
                                   XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(c_.get());
  }

  static constexpr std::uint32_t kEveryDesktop = 0xFFFFFFFF;

  XcbConnection c_;
  int screenNumber_;
  CardLook look_;
  const vork::cardview::Renderer& renderer_;
  xcb_screen_t* screen_ = nullptr;
  std::unique_ptr<xcb_ewmh_connection_t, EwmhDeleter> ewmh_;
  xcb_atom_t wmProtocols_ = XCB_ATOM_NONE;
  xcb_atom_t wmDelete_ = XCB_ATOM_NONE;
  xcb_atom_t motifHints_ = XCB_ATOM_NONE;
  xcb_window_t window_ = 0;
  CardStacking stacking_ = CardStacking::byWindowManager;
  xcb_visualtype_t* visual_ = nullptr;
  Ref<cairo_surface_t> surface_;
  int scale_ = 1;
  bool mapped_ = false;
  std::optional<View> view_;
  // Where the card was put: the place asked for, or where the window manager first showed it.
  std::optional<CardPosition> placedAt_;
  std::optional<CardPosition> lastAt_;  // where it stands now
  DragGesture drag_;
  CardPosition pressedAt_;              // where the card stood at the last press
  std::optional<CardDrag> ownDrag_;     // a drag the card follows by its own moves
  std::optional<CardDrag> handedOver_;  // a drag the window manager was asked to move
  std::optional<KeptPlace> kept_;       // where a handed-over drag ended at the card's release
};

}  // namespace

Result<std::unique_ptr<CardSurface>> openXcbCard(const CardLook& look, std::optional<CardPosition> at,
                                                 const vork::cardview::Renderer& renderer) {
  int screenNumber = 0;
  XcbConnection c(xcb_connect(nullptr, &screenNumber));
  if (!c || xcb_connection_has_error(c.get())) {
    const char* display = std::getenv("DISPLAY");
    return fail(Error::failure(std::string("cannot open the X display ") + (display ? display : "(DISPLAY is unset)")));
  }
  return std::make_unique<XcbCard>(std::move(c), screenNumber, look, at, renderer);
}

}  // namespace vork::host
