#pragma once

#include <string_view>

#include "base/Error.h"
#include "time/Civil.h"
#include "time/Moment.h"

// Moments and dates given on a command line: what the parsers in MomentText take, or a usage error
// naming the text and the form expected.
namespace vork::cal {

// A MOMENT (see parseMoment).
Result<Moment> momentArg(std::string_view text);

// A day, YYYY-MM-DD (see parseCivilDate).
Result<CivilDate> dateArg(std::string_view text);

}  // namespace vork::cal
