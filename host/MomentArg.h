#pragma once

#include <string_view>

#include "time/Moment.h"

namespace vork::host {

// A MOMENT given on the command line (see vork::cal::parseMoment); anything else is bad input
// (vork::UsageError naming it).
vork::cal::Moment momentArg(std::string_view text);

}  // namespace vork::host
