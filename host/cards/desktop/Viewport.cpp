#include "host/cards/desktop/Viewport.h"

#include <wayland-client.h>

#include "viewporter-client.h"

namespace vork::host {

Viewport::Viewport(wp_viewporter* viewporter, wl_surface* surface, std::int32_t width, std::int32_t height) {
  viewport_ = wp_viewporter_get_viewport(viewporter, surface);
  // The surface's state, applied with its next commit and kept for every buffer after it.
  wp_viewport_set_destination(viewport_, width, height);
}

Viewport::~Viewport() { wp_viewport_destroy(viewport_); }

}  // namespace vork::host
