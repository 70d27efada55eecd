#include "app/ShellStateFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/AtomicFile.h"
#include "webview/Desktop.h"

namespace vork::app {

std::filesystem::path userShellStateFile() {
  // The variable itself, read at each launch: GLib's own answer is cached for the process and not
  // in every GLib the shell builds on.
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  return shellStateFile(stateHome ? stateHome : "", webview::homeFolder());
}

ShellState loadShellState(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parseShellState(text.str());
}

Result<> saveShellState(const std::filesystem::path& file, const ShellState& state) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
  return writeFileAtomically(file, formatShellState(state), NewFileMode::ownerOnly);  // private state
}

}  // namespace vork::app
