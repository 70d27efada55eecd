#pragma once

#include <optional>

namespace vork::host {

// Runs the popup child's hidden command (see PopupDocument.h) when `argv` names it, and gives its
// exit status; nothing for any other command line. The program that opens popups (the tray's,
// through PopupMenu) calls it before its own commands.
std::optional<int> runPopupCommand(int argc, char** argv);

}  // namespace vork::host
