#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"
#include "widget/ShiftWidget.h"

namespace vork::host {

// `status [--json]`: what a user asks when something is missing: the site, the month cache and
// its downloads, the surfaces that run and their last failures, the reminder's timer, the
// autostart entries. Reads files only. An error only when its output cannot be written.
Result<> statusCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
