#pragma once

#include <cstdint>

struct wl_surface;
struct wp_viewport;
struct wp_viewporter;

namespace vork::host {

// A surface shown at a size of its own in logical pixels, whatever its buffer's (wp_viewport): a
// buffer drawn at a fractional scale, 213 pixels across for 170 at 1.25, covers the 170 logical
// pixels of the card exactly, with buffer scale 1, as the fractional-scale protocol asks.
class Viewport {
 public:
  Viewport(wp_viewporter* viewporter, wl_surface* surface, std::int32_t width, std::int32_t height);
  ~Viewport();
  Viewport(const Viewport&) = delete;
  Viewport& operator=(const Viewport&) = delete;

 private:
  wp_viewport* viewport_ = nullptr;
};

}  // namespace vork::host
