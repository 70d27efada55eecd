#include "preferences/DataFolder.h"

#include <cstdlib>
#include <string>

namespace vork::prefs {

namespace {

std::optional<std::string> environmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::filesystem::path> userDataFolder() {
  // The base-directory rules ignore a relative $XDG_DATA_HOME as if it were unset.
  if (auto xdg = environmentText("XDG_DATA_HOME")) {
    std::filesystem::path folder(*xdg);
    if (folder.is_absolute()) return folder;
  }
  if (auto home = environmentText("HOME")) {
    std::filesystem::path folder(*home);
    if (folder.is_absolute()) return folder / ".local" / "share";
  }
  return std::nullopt;
}

bool isSafeSuiteName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace vork::prefs
