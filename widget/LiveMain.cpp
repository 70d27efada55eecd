// VORKWidgetShow: the live card. `VORKWidget show` starts it; it is the only program of the
// widget that loads GTK.
#include "timeline/WidgetMain.h"
#include "widget/LiveHost.h"

int main(int argc, char** argv) {
  return vork::timeline::widgetMain<ShiftWidget>(vork::widget::runLiveHost, argc, argv);
}
