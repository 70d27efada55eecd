#pragma once

#include <string>
#include <string_view>

namespace vork::widget {

// A crew named on the command line: one of ShiftData::pat, as given. Anything else is bad input
// (vork::UsageError naming it).
std::string crewArg(std::string_view text);

}  // namespace vork::widget
