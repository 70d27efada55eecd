#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"
#include "widget/ShiftWidget.h"

namespace vork::host {

// `tray [--crew 甲班|丙班|乙班] [--at MOMENT]`: today's crew as a status notifier item in the
// desktop's tray, until SIGTERM, its menu's 退出 or the end of the session bus.
Result<> trayCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
