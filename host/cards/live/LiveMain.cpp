// VORKWidgetShow: the live card. `VORKWidget show` starts it; it is the only program of the
// widget that loads GTK.
#include "host/cards/live/LiveHost.h"
#include "timeline/WidgetMain.h"

int main(int argc, char** argv) { return vork::timeline::widgetMain<ShiftWidget>(vork::host::runLiveHost, argc, argv); }
