#pragma once

#include <memory>
#include <optional>

#include "base/Error.h"
#include "host/cards/desktop/CardSurface.h"

namespace vork::cardview {
class Renderer;
}

namespace vork::host {

// The card as an X11 window, through xcb: undecorated, a utility window below the others on every
// workspace and out of the task bar and pager (EWMH), at `at` or else at its first place (the work
// area's top-right corner), dragged by the primary button through the window manager
// (_NET_WM_MOVERESIZE), drawn at the scale that Xft.dpi asks for. Under a window manager that keeps
// nothing below (i3), a surface that no manager handles, kept at the bottom of the stack and moved
// by the card itself (see CardStacking). Only its .cpp includes xcb and cairo-xcb.
// Fails when no X display can be opened. `renderer` must outlive the result.
Result<std::unique_ptr<CardSurface>> openXcbCard(const CardLook& look, std::optional<CardPosition> at,
                                                 const vork::cardview::Renderer& renderer);

}  // namespace vork::host
