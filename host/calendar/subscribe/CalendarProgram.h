#pragma once

#include "widget/ShiftProvider.h"

namespace vork::host {

// VORKWidgetCalendar: the rotation as a calendar of evolution-data-server. `VORKWidget calendar
// subscribe [--crew CREW]`, `unsubscribe`, `status` and `refresh` (what the daily timer runs)
// become this program with the same words, so that EDS's libraries are loaded only for as long as
// one of them runs, never into VORKWidget, whose tray runs for days. The span is read from
// `provider`'s clock. Returns the exit status.
int runCalendarProgram(const ShiftProvider& provider, int argc, char** argv);

}  // namespace vork::host
