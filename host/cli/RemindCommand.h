#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftWidget.h"

namespace vork::host {

// `remind --crew CREW [--day today|tomorrow] [--time HH:MM] [--at MOMENT] [--dry-run]`: a desktop
// notification when that crew is on duty that Shanghai day. Without --day, the day that the daily
// run at --time (20:00 unless given) speaks of: tomorrow from that time on, today before it (a run
// the timer brings late). `remind enable --crew CREW [--time HH:MM]`, `remind disable`,
// `remind status`: the systemd user timer that sends it every day.
Result<> remindCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

// Brings a reminder service written by an older version up to date (see upgradeReminderService),
// and has the user's service manager read it again; true when there was one to bring.
Result<bool> upgradeReminder();

}  // namespace vork::host
