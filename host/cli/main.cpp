/*
 * Passes runCommandLine and the program's arguments to widgetMain, whose result is the exit
 * status.
 */
#include "host/cli/Dispatch.h"
#include "timeline/WidgetMain.h"
#include "widget/ShiftWidget.h"

int main(int argc, char** argv) {
  return vork::timeline::widgetMain<ShiftWidget>(vork::host::runCommandLine, argc, argv);
}
