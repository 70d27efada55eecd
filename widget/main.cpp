#include "timeline/WidgetMain.h"
#include "widget/Cli.h"
#include "widget/ShiftWidget.h"

int main(int argc, char** argv) { return vork::timeline::widgetMain<ShiftWidget>(WidgetCli::run, argc, argv); }
