#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vork::prefs {

// The store's file in its suite's folder, and the suite of the process's own store.
inline constexpr std::string_view kStoreFileName = "preferences.sqlite";
inline constexpr std::string_view kStandardSuite = "VORKWidget";

// The user's data folder after the XDG base-directory rules: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; nothing when neither can be had.
std::optional<std::filesystem::path> userDataFolder();

// A suite name becomes one folder name under the data folder, so it must be exactly one path
// component: not empty, not "." or "..", no '/' and no NUL. Anything else could point the store
// outside the data folder.
bool isSafeSuiteName(std::string_view name);

// Where the store of the named suite is kept, made or not: <data folder>/<suite>/preferences.sqlite;
// nothing without a data folder or for a name isSafeSuiteName refuses.
std::optional<std::filesystem::path> suiteStoreFile(std::string_view suiteName);

}  // namespace vork::prefs
