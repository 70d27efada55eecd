#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vork::host {

// The X resource database's `Xft.dpi`, as desktops set it on the root window's RESOURCE_MANAGER
// ("Xft.dpi:\t192" on a line of its own); nothing when it is not there or not a number.
std::optional<double> xftDpi(std::string_view resources);

// Pixels per point for a dpi: 96 is 1, rounded to the renderer's whole scales 1 to 3.
int scaleForDpi(std::optional<double> dpi);

// A display server's integer scale, kept within the renderer's 1 to 3.
int clampScale(int scale);

// A Wayland compositor's fractional scale is told in 120ths (wp_fractional_scale_v1): 150 is 1.25,
// a desktop set to 125 %.
constexpr std::uint32_t kFractionalScaleUnit = 120;

// A fractional scale in 120ths, kept within the same 1 to 3 as the whole ones.
std::uint32_t clampFractionalScale(std::uint32_t scale);

// The pixels across `logical` logical pixels at `scale` 120ths, rounded halfway away from zero as
// the fractional-scale protocol rounds a surface's buffer: 170 at 1.25 is 212.5, so 213.
int pixelsAt(int logical, std::uint32_t scale);

}  // namespace vork::host
