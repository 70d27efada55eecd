/*
 * Finds the base folder for suites and vets the names joined to it.
 */
#include "preferences/DataFolder.h"

#include "base/XdgDirs.h"

namespace vork::prefs {

std::optional<std::filesystem::path> userDataFolder() { return xdgBaseFolder(XdgBase::data); }

bool isSafeSuiteName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Dots within a longer name pass: "a..b" is accepted, "../b" fails on its slash.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace vork::prefs
