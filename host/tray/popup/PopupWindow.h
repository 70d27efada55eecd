#pragma once

#include <optional>
#include <string>

#include "base/Error.h"
#include "host/tray/popup/PopupDocument.h"

namespace vork::host {

// The X11 name of the popup's window (WM_CLASS, instance and class): what a test or a desktop's
// check looks for.
inline constexpr const char* kPopupWindowClass = "vork.mirtal.VORKWidget.Menu";

// Shows the request's items in an override-redirect window at its point on $DISPLAY, the pointer
// and keyboard grabbed, until an item is chosen (a click on it, or Return on the one lit with
// Up/Down): its id; or until it is dismissed (Escape, a press outside) or `input` closes (the one
// who asked has gone): nothing. An error when there is no display or the grab is refused.
Result<std::optional<std::string>> showPopup(const PopupRequest& request, int input);

}  // namespace vork::host
