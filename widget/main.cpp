/*
 * Hands the process to widgetMain, with runCommandLine passed in for the arguments.
 */
#include "timeline/WidgetMain.h"
#include "widget/Cli.h"
#include "widget/ShiftWidget.h"

int main(int argc, char** argv) {
  return vork::timeline::widgetMain<ShiftWidget>(vork::widget::runCommandLine, argc, argv);
}
