#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// `bar [--format waybar|i3blocks|plain] [--crew 甲班|丙班|乙班] [--once] [--at MOMENT]`: the
// status-bar module. Checks the options, then becomes the module's own program (VORKWidgetBar,
// beside this one) with the same arguments; `argv0` stays the process's name, so that
// `pkill -f 'VORKWidget bar'` still finds it. Returns only when that program cannot start.
Result<> barCommand(std::string_view argv0, std::span<const std::string_view> args);

}  // namespace vork::host
