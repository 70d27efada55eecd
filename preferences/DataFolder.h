#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vork::prefs {

// The user's data folder after the XDG base-directory rules: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; nothing when neither can be had.
std::optional<std::filesystem::path> userDataFolder();

// A suite name becomes one folder name under the data folder, so it must be exactly one path
// component: not empty, not "." or "..", no '/' and no NUL. Anything else could point the store
// outside the data folder.
bool isSafeSuiteName(std::string_view name);

}  // namespace vork::prefs
