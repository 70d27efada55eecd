#pragma once

#include <optional>
#include <string>

#include "cardview/Bitmap.h"

namespace vork::cardview {

// The bitmap as a PNG file (8-bit RGBA, colours un-premultiplied).
std::string encodePng(const Bitmap& bitmap);

// Writes `bytes` to `path` so that readers see either the old file or the whole new one: a
// temporary file beside it, flushed to disk, then renamed over it. On failure nothing is left
// behind and the result says why.
std::optional<std::string> writeFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace vork::cardview
