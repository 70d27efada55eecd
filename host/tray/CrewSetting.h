#pragma once

#include <filesystem>
#include <optional>

#include "base/Error.h"
#include "widget/Crew.h"

// The crew the user belongs to, as the tray remembers it between runs (its 我的班组 menu).
namespace vork::host {

// $XDG_CONFIG_HOME/VORKWidget/crew ($HOME/.config when XDG_CONFIG_HOME is unset or relative); empty
// when neither says where home is.
std::filesystem::path crewSettingFile();

// The remembered crew; nothing when none was chosen or the file holds no crew of the rotation (its
// first line is the crew's text). An error when the file cannot be read, or its name is not a
// regular file (see readUserFile).
Result<std::optional<widget::Crew>> loadCrewSetting(const std::filesystem::path& file);

// Remembers `crew` (nothing: none), replacing the file atomically.
Result<> saveCrewSetting(const std::filesystem::path& file, std::optional<widget::Crew> crew);

}  // namespace vork::host
