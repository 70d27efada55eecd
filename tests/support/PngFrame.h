#pragma once

#include <filesystem>
#include <optional>

#include "Frame.h"

namespace vork::testing {

// A PNG's pixels as 0xRRGGBB, alpha dropped (the card is opaque); nothing when it cannot be read.
std::optional<Frame> loadPngFrame(const std::filesystem::path& file);

}  // namespace vork::testing
