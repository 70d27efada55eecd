#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/ShellState.h"
#include "base/Error.h"

namespace vork::app {

// This user's state file: $XDG_STATE_HOME/VORK/shell-state, or under ~/.local/state; an error when
// neither XDG_STATE_HOME nor HOME is an absolute path.
Result<std::filesystem::path> userShellStateFile();

// The kept state; the defaults (a first launch) when there is no file or it cannot be read, or its
// name is not a regular file (see readUserFile), which one line on stderr then says.
ShellState loadShellState(const std::filesystem::path& file);
// Writes it atomically, making the folder first.
Result<> saveShellState(const std::filesystem::path& file, const ShellState& state);

}  // namespace vork::app
