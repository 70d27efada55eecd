#pragma once

// Only XcbCard.cpp includes this: what an X11 desktop tells the card about itself, read through
// xcb-ewmh on the card's own connection.
#include <xcb/xcb_ewmh.h>

#include "host/cards/FirstPlace.h"

namespace vork::host {

// Who keeps the card below the other windows, and moves it when the user drags it.
enum class CardStacking {
  // A window manager that keeps windows below the others (_NET_WM_STATE_BELOW), or none yet: the
  // card is a window it manages (one that comes later will).
  byWindowManager,
  // A window manager that keeps nothing below (i3 and other tiling managers: they tile or float
  // every window they manage above the desktop): the card is no window of its own, but a surface
  // of the card's (override-redirect) that it keeps at the bottom of the screen's stack itself,
  // and moves itself.
  byCard,
};

// Decided by what the window manager says it supports (_NET_SUPPORTED), never by its name: a
// manager is there when it names itself (_NET_SUPPORTING_WM_CHECK) or owns the screen's WM_Sn
// selection, as ICCCM managers do.
CardStacking offeredStacking(xcb_ewmh_connection_t& ewmh, int screenNumber);

// The part of the screen that panels and bars leave to windows: the window manager's work area for
// the workspace shown (_NET_WORKAREA) where it keeps one; else the screen beside the struts that
// the windows on it keep (_NET_WM_STRUT_PARTIAL or _NET_WM_STRUT: i3's bar keeps one, i3 no work
// area), read from the root's children and theirs (a window manager frames its docks).
ScreenArea workArea(xcb_ewmh_connection_t& ewmh, int screenNumber);

}  // namespace vork::host
