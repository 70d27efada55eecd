/*
 * Loads and saves one crew choice as the first line of a small file in the user's config folder;
 * an empty path stands for having no such folder, where loading finds nothing and saving fails.
 */
#include "host/tray/CrewSetting.h"

#include <string>

#include "base/AtomicFile.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"

namespace vork::host {

std::filesystem::path crewSettingFile() {
  const auto config = xdgBaseFolder(XdgBase::config);
  if (!config) return {};
  return *config / "VORKWidget" / "crew";
}

Result<std::optional<widget::Crew>> loadCrewSetting(const std::filesystem::path& file) {
  if (file.empty()) return std::nullopt;
  const std::optional<std::string> text = TRY(readUserFile(file));
  if (!text) return std::nullopt;
  // Without a newline, find gives npos and substr keeps the whole text.
  return widget::crewOf(std::string_view(*text).substr(0, text->find('\n')));
}

Result<> saveCrewSetting(const std::filesystem::path& file, std::optional<widget::Crew> crew) {
  if (file.empty()) return fail(Error::failure("cannot remember the crew", "neither XDG_CONFIG_HOME nor HOME is set"));
  std::error_code ec;
  // A folder that is already there is no error here.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
  // An empty file says "none" as well as a missing one, and keeps the choice visible.
  return writeFileAtomically(file, crew ? std::string(widget::crewText(*crew)) + "\n" : std::string());
}

}  // namespace vork::host
