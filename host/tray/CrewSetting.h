#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Error.h"

// The crew the user belongs to, as the tray remembers it between runs (its 我的班组 menu).
namespace vork::host {

// $XDG_CONFIG_HOME/VORKWidget/crew ($HOME/.config when XDG_CONFIG_HOME is unset or relative); empty
// when neither says where home is.
std::filesystem::path crewSettingFile();

// The remembered crew; empty when none was chosen or the file holds no crew of the rotation. An
// error when the file cannot be read, or its name is not a regular file (see readUserFile).
Result<std::string> loadCrewSetting(const std::filesystem::path& file);

// Remembers `crew` (empty: none), replacing the file atomically.
Result<> saveCrewSetting(const std::filesystem::path& file, std::string_view crew);

}  // namespace vork::host
