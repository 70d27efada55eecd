#pragma once

#include <optional>
#include <string>

#include "cardview/Bitmap.h"

namespace vork::cardview {

// The bitmap as a PNG file (8-bit RGBA, colours un-premultiplied); nothing when Cairo could not
// encode it (no memory, a bitmap of no pixels): a part of a PNG is no picture.
std::optional<std::string> encodePng(const Bitmap& bitmap);

}  // namespace vork::cardview
