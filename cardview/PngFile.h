#pragma once

#include <string>

#include "base/Error.h"
#include "cardview/Bitmap.h"

namespace vork::cardview {

// The bitmap as a PNG file (8-bit RGBA, colours un-premultiplied); an error when Cairo could not
// encode it (no memory, a bitmap of no pixels): a part of a PNG is no picture.
Result<std::string> encodePng(const Bitmap& bitmap);

}  // namespace vork::cardview
