/*
 * Gives a Wayland surface its place on the desktop and passes the compositor's events to the
 * owner's callbacks. The constructor only queues requests, which take effect with the owner's next
 * commit; the configure event that follows lets the owner draw. The listener holds a raw pointer
 * to the object, so it must stay at one address until its destructor destroys the proxy.
 */
#include "host/cards/desktop/LayerSurface.h"

#include <wayland-client.h>

#include "layer-shell-v1-client.h"

namespace vork::host {

LayerSurface::LayerSurface(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output,
                           const std::string& nameSpace, std::uint32_t width, std::uint32_t height, LayerCorner corner,
                           CardPosition margins, Events events)
    : events_(std::move(events)) {
  layer_ = zwlr_layer_shell_v1_get_layer_surface(shell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM,
                                                 nameSpace.c_str());
  // Static because libwayland keeps the pointer to the listener, not a copy.
  static constexpr zwlr_layer_surface_v1_listener kListener{.configure = &LayerSurface::configure,
                                                            .closed = &LayerSurface::closed};
  zwlr_layer_surface_v1_add_listener(layer_, &kListener, this);
  zwlr_layer_surface_v1_set_size(layer_, width, height);
  switch (corner) {
    case LayerCorner::topLeft:
      zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
      // The order is top, right, bottom, left: margins of x 30 and y 40 become 40, 0, 0, 30.
      zwlr_layer_surface_v1_set_margin(layer_, margins.y, 0, 0, margins.x);
      break;
    case LayerCorner::topRight:
      zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
      zwlr_layer_surface_v1_set_margin(layer_, margins.y, margins.x, 0, 0);
      break;
  }
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);
}

// Must run while the wl_surface still exists; WaylandCard::dropSurface keeps that order.
LayerSurface::~LayerSurface() { zwlr_layer_surface_v1_destroy(layer_); }

void LayerSurface::configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                             std::uint32_t) {
  // The size asked for is fixed: whatever the compositor suggests, the card keeps its own.
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  auto* self = static_cast<LayerSurface*>(data);
  // Called after the acknowledgement because the callback may draw and commit at once, and a
  // commit with a buffer must follow it.
  if (self->events_.configured) self->events_.configured();
}

void LayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
  auto* self = static_cast<LayerSurface*>(data);
  if (self->events_.closed) self->events_.closed();
}

}  // namespace vork::host
