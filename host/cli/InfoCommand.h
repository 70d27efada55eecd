#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftWidget.h"

namespace vork::host {

// `info [--json]`: the widget as the gallery shows it: kind, name, description, families.
Result<> infoCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
