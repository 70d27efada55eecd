#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/Error.h"

// Opening VORK from a surface of the widget (the tray's 打开 VORK, a search result), as a launcher
// would: through its desktop entry, where an app already running is raised by its own
// single-instance rule.
namespace vork::host {

enum class AppOpenTrouble {
  notInstalled,  // no desktop entry, and no VORK in the build folder beside the program
  cannotStart,   // the entry's program did not start
};

struct AppOpenFailure {
  AppOpenTrouble trouble;
  Error error;
};

// Starts VORK for `program` (the surface's own file): the build's VORK when `program` runs from a
// build folder (the app beside the host's folder), otherwise the installed vork.mirtal.VORK.desktop.
// `activationToken`, when not empty, goes to VORK as XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID,
// so that it may come to the front. VORK starts with no signal blocked.
std::expected<void, AppOpenFailure> openVork(const std::filesystem::path& program, std::string_view activationToken);

}  // namespace vork::host
