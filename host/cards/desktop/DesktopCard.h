#pragma once

#include "widget/ShiftWidget.h"

namespace vork::host {

// `show --desktop`: the resident desktop card, drawn by the card's own renderer straight into the
// display server's buffers, without a toolkit. On Wayland a layer surface on the desktop's bottom
// layer where the compositor offers one; on X11 (XWayland included) a window with the desktop
// hints. It redraws at each Shanghai midnight and whenever the provider's answer changes the card
// (see runDays), sleeps in between, and ends with 0 when the display goes or on SIGTERM.
int runDesktopCard(const ShiftWidget::Configuration& config, int argc, char** argv);

}  // namespace vork::host
