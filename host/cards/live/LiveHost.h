#pragma once

#include "widget/ShiftWidget.h"

namespace vork::host {

// The live card's host: `show [--family small|medium] [--desktop] [--position X,Y]` in an
// undecorated window that asks the provider again at each reload moment, and remembers where the
// user dragged it. The only host of the widget that loads GTK.
int runLiveHost(const ShiftWidget::Configuration& config, int argc, char** argv);

}  // namespace vork::host
