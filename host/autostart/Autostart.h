#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "widget/ShiftWidget.h"

namespace vork::host {

// What a login entry starts: the desktop card or the tray item.
enum class Startable { card, tray };

// $XDG_CONFIG_HOME/autostart/vork.mirtal.VORKWidget.desktop for the card,
// …/vork.mirtal.VORKWidget.Tray.desktop for the tray ($HOME/.config when XDG_CONFIG_HOME is unset
// or relative); empty when neither says where home is.
std::filesystem::path autostartFile(Startable what = Startable::card);

// The entry that starts `program` as the desktop card or the tray item.
std::string autostartEntry(const ShiftWidget::Configuration& config, const std::filesystem::path& program,
                           Startable what = Startable::card);

enum class Autostart { on, off };
// What a session will do with the entry at `file`: a missing entry, or one with Hidden=true,
// starts nothing. An error when it cannot be read, or its name is not a regular file.
Result<Autostart> autostartState(const std::filesystem::path& file);

// One argument of an Exec line, quoted and escaped as the Desktop Entry rules ask.
std::string execArgument(std::string_view argument);

}  // namespace vork::host
