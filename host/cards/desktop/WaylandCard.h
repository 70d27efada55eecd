#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "host/cards/desktop/CardSurface.h"

namespace vork::cardview {
class Renderer;
}

namespace vork::host {

// The card on a Wayland desktop: a layer surface (see LayerSurface) on the output named `output`
// (the first one when empty), its margins the card's position, its pixels in wl_shm buffers at the
// output's scale. Only its .cpp files include wayland-client.
// Fails when no compositor answers or no output has that name; gives no surface (null) when the
// compositor offers no desktop layer (GNOME's does not). `renderer` must outlive the result.
Result<std::unique_ptr<CardSurface>> openWaylandCard(const CardLook& look, std::optional<CardPosition> at,
                                                     const std::string& output,
                                                     const vork::cardview::Renderer& renderer);

}  // namespace vork::host
