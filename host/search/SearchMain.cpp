// VORKWidgetSearch: the rotation's days in GNOME Shell's overview. The session bus starts it when
// the overview first asks; it ends itself when idle.
#include "host/search/SearchProgram.h"

int main(int argc, char** argv) { return vork::host::runSearchProgram(ShiftProvider{}, argc, argv); }
