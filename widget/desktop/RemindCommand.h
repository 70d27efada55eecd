#pragma once

#include <span>
#include <string_view>

#include "widget/ShiftWidget.h"

namespace vork::widget {

// `remind --crew CREW [--day today|tomorrow] [--at MOMENT] [--dry-run]`: a desktop notification
// when that crew is on duty that Shanghai day. `remind enable --crew CREW [--time HH:MM]`,
// `remind disable`, `remind status`: the systemd user timer that sends it every day.
int remindCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::widget
