#pragma once

#include "widget/ShiftProvider.h"

namespace vork::host {

// VORKWidgetSearch, the overview's search provider: started by the session bus when GNOME Shell
// first asks for its name, it answers until it has been idle a while, then ends. Its options:
// --icons FOLDER (the crews' icons, a hicolor tree), --idle SECONDS, --at MOMENT (a clock that
// starts there, for tests and screenshots). Returns the exit status.
int runSearchProgram(const ShiftProvider& provider, int argc, char** argv);

}  // namespace vork::host
