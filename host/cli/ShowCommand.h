#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// `show ...`: checks the options, then replaces this process with the live card's program
// (VORKWidgetShow) beside it, or with `--desktop` the desktop card's (VORKWidgetCard). Returns only
// with bad options or when that program cannot be started.
Result<> showCommand(std::span<const std::string_view> args);

}  // namespace vork::host
