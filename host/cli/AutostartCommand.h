#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftWidget.h"

namespace vork::host {

// `autostart on|off|status [--card] [--tray]`: the XDG autostart entries that start the desktop
// card and the tray item at login, for the user running the command. Needs no display.
Result<> autostartCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
