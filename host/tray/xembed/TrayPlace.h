#pragma once

#include <optional>
#include <string_view>

#include "host/tray/TrayItem.h"
#include "host/tray/xembed/XembedIcon.h"

namespace vork::host {

// Where the tray shows its item: as a status notifier item (the item is always on the bus; a
// panel hosts it), as an XEmbed icon docked in the screen's system tray, or nowhere yet.
enum class TrayPlace {
  undecided,       // the bus has not said yet whether a panel hosts the item
  statusNotifier,  // a panel hosts the item: no XEmbed icon beside it
  xembed,          // no panel hosts it, and a system tray manager is there
  nowhere,         // neither: the tray says so once, and waits for either
};

// Where the item goes, given what the bus said (nothing yet: `hosting` empty) and whether the
// screen has a system tray (absent without an X display). A panel that is both (Xfce's) gets the
// status notifier item only; the bus is waited for before an icon is docked, so that such a
// panel never shows both for a moment.
TrayPlace trayPlace(std::optional<TrayHosting> hosting, XembedManager manager);

// The line said when the item is nowhere.
Error nowhereToShow();

}  // namespace vork::host
