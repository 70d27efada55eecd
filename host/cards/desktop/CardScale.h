#pragma once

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

}  // namespace vork::host
