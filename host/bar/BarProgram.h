#pragma once

#include "widget/ShiftProvider.h"

namespace vork::host {

// VORKWidgetBar, the status-bar module's own program: `VORKWidget bar` checks its options and
// becomes this program with the same command line. It draws nothing, so it links neither the card
// nor any toolkit, and stays small for a process that runs all day. The word `bar` may lead, as
// VORKWidget passes it on; `--help` shows the command's usage. Returns the exit status.
int runBarProgram(const ShiftProvider& provider, int argc, char** argv);

}  // namespace vork::host
