#pragma once

#include <string_view>

#include "base/Error.h"
#include "time/Moment.h"

namespace vork::host {

// A MOMENT given on the command line (see vork::cal::parseMoment); anything else is a usage error
// naming it.
Result<vork::cal::Moment> momentArg(std::string_view text);

}  // namespace vork::host
