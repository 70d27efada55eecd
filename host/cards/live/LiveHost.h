#pragma once

#include "widget/ShiftWidget.h"

namespace vork::host {

// The live card's program, VORKWidgetShow: `show [--family small|medium] [--position X,Y]
// [--at MOMENT]` in an undecorated window that asks the provider again at each reload moment, and
// remembers where the user dragged it. The only program of the widget that loads GTK. Returns the
// process's exit status.
int runLiveHost(const ShiftWidget::Configuration& config, int argc, char** argv);

}  // namespace vork::host
