#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// `schedule FROM TO [--json]`: one line per Shanghai day, FROM..TO inclusive.
Result<> scheduleCommand(std::span<const std::string_view> args);

}  // namespace vork::host
