#pragma once

#include <cstdint>
#include <functional>
#include <optional>

struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;

namespace vork::host {

// The scale a compositor prefers for one surface (wp_fractional_scale_v1), in 120ths: 150 on an
// output set to 125 %. Compositors that scale by fractions (KWin 5.27) tell it once the surface is
// on an output and again whenever it changes; `changed` is called each time it is a new one.
class FractionalScale {
 public:
  FractionalScale(wp_fractional_scale_manager_v1* manager, wl_surface* surface, std::function<void()> changed);
  ~FractionalScale();
  FractionalScale(const FractionalScale&) = delete;
  FractionalScale& operator=(const FractionalScale&) = delete;

  // Nothing until the compositor has told one.
  std::optional<std::uint32_t> preferred() const { return preferred_; }

 private:
  static void preferredScale(void* data, wp_fractional_scale_v1* scale, std::uint32_t numerator);

  wp_fractional_scale_v1* scale_ = nullptr;
  std::optional<std::uint32_t> preferred_;
  std::function<void()> changed_;
};

}  // namespace vork::host
