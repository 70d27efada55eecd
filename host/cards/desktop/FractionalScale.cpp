/*
 * Subscribes to the scale events of one surface and keeps the latest value, calling the owner back
 * only when it differs from the one held.
 */
#include "host/cards/desktop/FractionalScale.h"

#include <wayland-client.h>

#include "fractional-scale-v1-client.h"

namespace vork::host {

FractionalScale::FractionalScale(wp_fractional_scale_manager_v1* manager, wl_surface* surface,
                                 std::function<void()> changed)
    : changed_(std::move(changed)) {
  scale_ = wp_fractional_scale_manager_v1_get_fractional_scale(manager, surface);
  static constexpr wp_fractional_scale_v1_listener kListener{.preferred_scale = &FractionalScale::preferredScale};
  // The listener is given this object's raw address, which is why the class cannot be copied.
  wp_fractional_scale_v1_add_listener(scale_, &kListener, this);
}

FractionalScale::~FractionalScale() { wp_fractional_scale_v1_destroy(scale_); }

void FractionalScale::preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t numerator) {
  auto* self = static_cast<FractionalScale*>(data);
  // A compositor may tell the same scale again (on entering another output at that scale).
  if (self->preferred_ == numerator) return;
  // Stored before the callback runs, since the owner redraws from there and reads preferred().
  self->preferred_ = numerator;
  if (self->changed_) self->changed_();
}

}  // namespace vork::host
