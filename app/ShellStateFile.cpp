#include "app/ShellStateFile.h"

#include <system_error>

#include "base/AtomicFile.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"

namespace vork::app {

Result<std::filesystem::path> userShellStateFile() {
  // The tree's own rules, read at each launch: GLib's answer is cached for the process and not in
  // every GLib the shell builds on.
  const auto folder = xdgBaseFolder(XdgBase::state);
  if (!folder)
    return fail(
        Error::failure("no folder for the window's state", "neither XDG_STATE_HOME nor HOME is an absolute path"));
  return shellStateFile(*folder);
}

ShellState loadShellState(const std::filesystem::path& file) {
  const auto text = readUserFile(file);
  if (!text) {
    reportError("VORK", text.error().withOutcome("the window starts at its first size"));
    return {};
  }
  return *text ? parseShellState(**text) : ShellState{};
}

Result<> saveShellState(const std::filesystem::path& file, const ShellState& state) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
  return writeFileAtomically(file, formatShellState(state), NewFileMode::ownerOnly);  // private state
}

}  // namespace vork::app
