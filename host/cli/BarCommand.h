#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftWidget.h"

namespace vork::host {

// `bar [--format waybar|i3blocks|plain] [--crew 甲班|丙班|乙班] [--once] [--at MOMENT]`: the
// status-bar module.
Result<> barCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
