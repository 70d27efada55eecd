#include "host/tray/CrewSetting.h"

#include <algorithm>

#include "base/AtomicFile.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"
#include "widget/ShiftData.h"

namespace vork::host {

std::filesystem::path crewSettingFile() {
  const auto config = xdgBaseFolder(XdgBase::config);
  if (!config) return {};
  return *config / "VORKWidget" / "crew";
}

Result<std::string> loadCrewSetting(const std::filesystem::path& file) {
  if (file.empty()) return std::string();
  const std::optional<std::string> text = TRY(readUserFile(file));
  if (!text) return std::string();
  const std::string line = text->substr(0, text->find('\n'));
  const bool known = std::find(ShiftData::pat.begin(), ShiftData::pat.end(), line) != ShiftData::pat.end();
  return known ? line : std::string();
}

Result<> saveCrewSetting(const std::filesystem::path& file, std::string_view crew) {
  if (file.empty()) return fail(Error::failure("cannot remember the crew", "neither XDG_CONFIG_HOME nor HOME is set"));
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
  // An empty file says "none" as well as a missing one, and keeps the choice visible.
  return writeFileAtomically(file, crew.empty() ? std::string() : std::string(crew) + "\n");
}

}  // namespace vork::host
