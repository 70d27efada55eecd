/*
 * Works out where a suite's store lies under the user's data folder, without creating or checking
 * anything on disk.
 */
#include "preferences/DataFolder.h"

#include <string>

#include "base/XdgDirs.h"

namespace vork::prefs {

std::optional<std::filesystem::path> userDataFolder() { return xdgBaseFolder(XdgBase::data); }

bool isSafeSuiteName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Names like "a..b" pass: without a '/' they still name one folder.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> suiteStoreFile(std::string_view suiteName) {
  const auto data = userDataFolder();
  if (!data || !isSafeSuiteName(suiteName)) return std::nullopt;
  return *data / std::filesystem::path(std::string(suiteName)) / kStoreFileName;
}

}  // namespace vork::prefs
