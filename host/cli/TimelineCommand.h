#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftWidget.h"

namespace vork::host {

// `timeline [--json]`: a timeline requested now: its entries and when to ask again.
Result<> timelineCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
