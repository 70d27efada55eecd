#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftWidget.h"

namespace vork::host {

// `render --family small|medium [--scale 1|2|3] [--at MOMENT] [--placeholder|--snapshot] --output FILE.png`:
// the card as a PNG of the family's size in points × scale, replacing FILE.png only when drawn.
Result<> renderCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
