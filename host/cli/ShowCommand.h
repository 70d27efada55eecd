#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// `show ...`: replaces this process with the live card program (VORKWidgetShow) beside it, or with
// `--desktop` the desktop card's (VORKWidgetCard), which reads the options itself. Returns only
// when that program cannot be started.
Result<> showCommand(std::span<const std::string_view> args);

}  // namespace vork::host
