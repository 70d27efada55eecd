// VORKWidgetBar: the status-bar module. `VORKWidget bar` becomes it; it draws nothing, so that a
// module that runs all day costs what a line of text should.
#include "host/bar/BarProgram.h"

int main(int argc, char** argv) { return vork::host::runBarProgram(ShiftProvider{}, argc, argv); }
