#pragma once

#include <string>
#include <string_view>

#include "base/Error.h"

namespace vork::widget {

// A crew named on the command line: one of ShiftData::pat, as given. Anything else is a usage error
// naming it.
Result<std::string> crewArg(std::string_view text);

// "jia", "bing" or "yi": the crew's name in the ASCII that CSS classes, icons and calendar UIDs
// want; "unknown" for anything that is not a crew.
std::string_view crewSlug(std::string_view shift);

}  // namespace vork::widget
