#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// Becomes `program`, the widget's program of that name beside this one (in the working folder
// when this program's own file cannot be found), with `command` and `args` as given. Its argv[0]
// is `shownName` when given (the bar keeps the caller's, so that `pkill -f 'VORKWidget bar'` finds
// it), else the program's own path. Returns only when that program cannot be started.
Result<> becomeSibling(std::string_view program, std::optional<std::string_view> shownName, std::string_view command,
                       std::span<const std::string_view> args);

}  // namespace vork::host
