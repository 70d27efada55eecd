/*
 * Answers two questions about an X11 screen: who will keep the card below other windows, and which
 * rectangle it should be placed in. Both begin with what the window manager publishes on the root
 * window and fall back when a reply is missing, so a failed request never reaches the caller as an
 * error. Nothing is cached: a later call sees the desktop as it is then. The caller must have
 * initialised `ewmh`, and screenNumber must be a valid index into its screens.
 */
#include "host/cards/desktop/XcbDesktop.h"
#include "host/x11/Xcb.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vork::host {
namespace {

// The 1 asks for the atom only if it already exists: a name nobody has interned can have no owner,
// and asking creates nothing. A failed request gives XCB_NONE too, the same as no owner.
xcb_window_t selectionOwner(xcb_connection_t* c, const std::string& name) {
  const XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return XCB_NONE;
  const XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  return owner ? owner->owner : xcb_window_t{XCB_NONE};
}

// Sends every query before waiting for the first reply, so a long list costs about one round trip
// rather than one per window.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, const std::vector<xcb_window_t>& parents) {
  std::vector<xcb_query_tree_cookie_t> cookies;
  for (const xcb_window_t w : parents) cookies.push_back(xcb_query_tree(c, w));
  std::vector<xcb_window_t> children;
  for (const auto cookie : cookies) {
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, nullptr));
    if (!tree) continue;  // gone meanwhile
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    children.insert(children.end(), first, first + xcb_query_tree_children_length(tree.get()));
  }
  return children;
}

// Windows with neither property add nothing, so the result does not line up with `windows` by
// index.
std::vector<ScreenStruts> strutsOf(xcb_ewmh_connection_t& ewmh, const std::vector<xcb_window_t>& windows) {
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  for (const xcb_window_t w : windows)
    cookies.emplace_back(xcb_ewmh_get_wm_strut_partial(&ewmh, w), xcb_ewmh_get_wm_strut(&ewmh, w));
  std::vector<ScreenStruts> struts;
  // Capped before the cast: 4294967295 would turn into -1 as an int, but comes out as 32767, the
  // largest X11 coordinate.
  const auto pixels = [](std::uint32_t n) { return static_cast<int>(std::min<std::uint32_t>(n, 32767)); };
  for (const auto& [partialCookie, wholeCookie] : cookies) {
    xcb_ewmh_wm_strut_partial_t partial{};
    xcb_ewmh_get_extents_reply_t whole{};
    // Both asked at once; the partial one wins where a window keeps both, as EWMH says.
    const bool hasPartial = xcb_ewmh_get_wm_strut_partial_reply(&ewmh, partialCookie, &partial, nullptr) != 0;
    // Read even when the partial one was found, since xcb holds an unclaimed reply in memory.
    const bool hasWhole = xcb_ewmh_get_wm_strut_reply(&ewmh, wholeCookie, &whole, nullptr) != 0;
    if (hasPartial)
      struts.push_back({pixels(partial.left), pixels(partial.right), pixels(partial.top), pixels(partial.bottom)});
    else if (hasWhole)
      struts.push_back({pixels(whole.left), pixels(whole.right), pixels(whole.top), pixels(whole.bottom)});
  }
  return struts;
}

}  // namespace

CardStacking offeredStacking(xcb_ewmh_connection_t& ewmh, int screenNumber) {
  xcb_connection_t* c = ewmh.connection;
  const xcb_window_t root = ewmh.screens[screenNumber]->root;
  xcb_window_t check = XCB_NONE;
  const bool named =
      xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root), &check, nullptr) &&
      check != XCB_NONE;
  if (!named && selectionOwner(c, "WM_S" + std::to_string(screenNumber)) == XCB_NONE)
    return CardStacking::byWindowManager;
  xcb_ewmh_get_atoms_reply_t supported{};
  if (!xcb_ewmh_get_supported_reply(&ewmh, xcb_ewmh_get_supported(&ewmh, screenNumber), &supported, nullptr))
    return CardStacking::byCard;  // a manager that says nothing of what it does (or has not yet)
  // The atoms belong to the reply, so the search must finish before the wipe.
  const bool below = std::find(supported.atoms, supported.atoms + supported.atoms_len, ewmh._NET_WM_STATE_BELOW) !=
                     supported.atoms + supported.atoms_len;
  xcb_ewmh_get_atoms_reply_wipe(&supported);
  return below ? CardStacking::byWindowManager : CardStacking::byCard;
}

ScreenArea workArea(xcb_ewmh_connection_t& ewmh, int screenNumber) {
  const xcb_screen_t* screen = ewmh.screens[screenNumber];
  const ScreenArea whole{.x = 0, .y = 0, .width = screen->width_in_pixels, .height = screen->height_in_pixels};
  std::uint32_t desktop = 0;
  if (!xcb_ewmh_get_current_desktop_reply(&ewmh, xcb_ewmh_get_current_desktop(&ewmh, screenNumber), &desktop, nullptr))
    desktop = 0;
  xcb_ewmh_get_workarea_reply_t areas{};
  if (xcb_ewmh_get_workarea_reply(&ewmh, xcb_ewmh_get_workarea(&ewmh, screenNumber), &areas, nullptr)) {
    std::optional<ScreenArea> found;
    if (areas.workarea_len > 0) {
      // One area per workspace: with four of them and workspace 2 shown, entry 2 is taken; a list
      // too short for that gives entry 0.
      const xcb_ewmh_geometry_t& a = areas.workarea[desktop < areas.workarea_len ? desktop : 0];
      // An empty area, or one ending past 32767, is passed over for the struts: x 32000 with width
      // 1920 ends at 33920.
      if (a.width > 0 && a.height > 0 && a.x + a.width <= 32767 && a.y + a.height <= 32767)
        found = ScreenArea{.x = static_cast<int>(a.x),
                           .y = static_cast<int>(a.y),
                           .width = static_cast<int>(a.width),
                           .height = static_cast<int>(a.height)};
    }
    xcb_ewmh_get_workarea_reply_wipe(&areas);
    if (found) return *found;
  }
  const std::vector<xcb_window_t> topLevels = childrenOf(ewmh.connection, {screen->root});
  std::vector<xcb_window_t> windows = childrenOf(ewmh.connection, topLevels);
  windows.insert(windows.end(), topLevels.begin(), topLevels.end());
  return workAreaBeside(whole, strutsOf(ewmh, windows));
}

}  // namespace vork::host
