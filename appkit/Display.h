#pragma once

#include <string_view>

#include "base/Error.h"

typedef struct _GdkDisplay GdkDisplay;

namespace vork::appkit {

// Opens GTK's display as the program whose desktop entry has the id `appId`, so that the desktop
// matches the program's windows to that entry: GTK takes the Wayland app id (and X11's WM_CLASS
// name) from the program's name as it opens the display, and X11's WM_CLASS class, which it would
// otherwise capitalise, is set once the display is open (StartupWMClass compares with it). Without
// an id, GTK's own naming stays. An activation token in XDG_ACTIVATION_TOKEN goes to the display,
// for the next window raised. An error when no display can be opened.
Result<> openDisplayAs(std::string_view appId);

// Whether GTK runs `display` on X11 (XWayland included), where the X11 backend's calls apply.
bool isX11Display(GdkDisplay* display);

}  // namespace vork::appkit
