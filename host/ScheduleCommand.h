#pragma once

#include <span>
#include <string_view>

namespace vork::host {

// `schedule FROM TO [--json]`: one line per Shanghai day, FROM..TO inclusive.
int scheduleCommand(std::span<const std::string_view> args);

}  // namespace vork::host
