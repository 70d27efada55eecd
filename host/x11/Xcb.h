#pragma once

// What every X11 surface of the widget (the desktop card, the tray's XEmbed icon, its popup menu)
// needs from xcb: owners for its connection and its malloc'd replies, atoms by name, and visuals.
// Only .cpp files that speak xcb include this.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace vork::host {

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// xcb's replies, errors and events are malloc'd.
template <class T>
using XcbReply = std::unique_ptr<T, decltype([](T* p) { std::free(p); })>;

// The atom of `name`, made when the server has none yet; XCB_ATOM_NONE when the server said no.
inline xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
  const XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The screen's visual `id`, with the depth it comes in; nullptr when the screen has none of it.
inline xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id, std::uint8_t* depthOut = nullptr) {
  for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth))
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
      if (visual.data->visual_id == id) {
        if (depthOut) *depthOut = depth.data->depth;
        return visual.data;
      }
  return nullptr;
}

// The root window's visual, which a window of the root's depth is drawn in.
inline xcb_visualtype_t* visualOf(const xcb_screen_t* screen) { return findVisual(screen, screen->root_visual); }

}  // namespace vork::host
