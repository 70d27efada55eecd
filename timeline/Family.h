#pragma once

#include <array>
#include <string_view>

#include "base/Error.h"
#include "base/Geometry.h"

namespace vork::timeline {

// The shapes a widget can take on the desktop.
enum class Family { systemSmall, systemMedium };

inline constexpr std::array<Family, 2> allFamilies{Family::systemSmall, Family::systemMedium};

// Our sizes, in points: a square tile and a tile two squares wide with the gap between them.
// Phones differ by model; a desktop has no reason to, so these are fixed.
Size displaySize(Family family);

// "systemSmall", "systemMedium": the names the gallery and the JSON use.
std::string_view familyName(Family family);

// "small" or "medium", as the command line spells them.
std::string_view familyShortName(Family family);
// A family named on the command line by its short name; anything else is a usage error naming it.
Result<Family> familyArg(std::string_view name);

}  // namespace vork::timeline
