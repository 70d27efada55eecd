#pragma once

#include <filesystem>
#include <string>

#include "base/Error.h"
#include "host/tray/TrayIcon.h"
#include "host/tray/TrayIconSet.h"
#include "widget/Crew.h"

// The tray's icons by name as well as by pixmap: some hosts draw an item's IconName only (MATE's
// panel), and show nothing but the label without one. The icons are written as PNGs into a private
// icon folder, which the item names as its IconThemePath.
namespace vork::host {

// vork-widget-jia, vork-widget-jia-attention: a crew's icon of that kind.
std::string trayIconName(widget::Crew crew, TrayIconKind kind);

// Where a size's PNG goes in the folder, as hicolor names its directories: 16x16/apps, and
// 22x22@2/apps for the 44-pixel icon (22 at twice the scale), so that a host finds every size
// through hicolor's own index.theme.
std::string trayIconDirectory(int size);

// Writes every icon of `set` as VORKWidget/icons/hicolor/DIRECTORY/NAME.png under `runtimeFolder`
// (the folders made where missing, private to the user), each file replaced whole (a temporary
// file renamed over it); gives the folder VORKWidget/icons, the item's IconThemePath. A folder on
// the way or a file at a name that is not ours to write (a symbolic link, a FIFO, another user's
// folder) is refused with its reason, never followed or replaced.
//
// No index.theme is written: with one, a host that puts the folder first on a search path it
// shares with other items would take it for hicolor's own index, which lists only these
// directories, and lose the other items' icons in every other one.
Result<std::filesystem::path> writeTrayIconTheme(const std::filesystem::path& runtimeFolder, const TrayIconSet& set);

// The same in a short-lived child, before the tray starts any thread: the PNG writer (libpng,
// zlib) is then never paged into the tray, which stays resident for days (about 0.4 MB). Where no
// child can be had, the folder is written here.
Result<std::filesystem::path> writeTrayIconThemeApart(const std::filesystem::path& runtimeFolder,
                                                      const TrayIconSet& set);

// $XDG_RUNTIME_DIR; empty when it is not set to an absolute path.
std::filesystem::path runtimeFolder();

}  // namespace vork::host
