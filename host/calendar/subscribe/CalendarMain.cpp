// VORKWidgetCalendar: `VORKWidget calendar subscribe|unsubscribe|status|refresh` becomes it, so
// that EDS's libraries load only here.
#include "host/calendar/subscribe/CalendarProgram.h"

int main(int argc, char** argv) { return vork::host::runCalendarProgram(ShiftProvider{}, argc, argv); }
