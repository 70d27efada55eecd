#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// Whose name the new program shows as its argv[0].
enum class ShownName {
  sibling,  // its own file's path
  caller,   // the name this program was started by, so that `pkill -f 'VORKWidget bar'` finds it
};

// Becomes `program`, the widget's program of that name beside this one (in the working folder
// when this program's own file cannot be found), with `command` and `args` as given. Returns
// only when that program cannot be started.
Result<> becomeSibling(std::string_view program, ShownName shown, std::string_view argv0, std::string_view command,
                       std::span<const std::string_view> args);

}  // namespace vork::host
