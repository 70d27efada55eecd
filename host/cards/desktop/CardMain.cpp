// VORKWidgetCard: the desktop card. `VORKWidget show --desktop` starts it; it draws without a
// toolkit, so that a card that stays all day costs what a widget should.
#include "host/cards/desktop/DesktopCard.h"
#include "timeline/WidgetMain.h"

int main(int argc, char** argv) {
  return vork::timeline::widgetMain<ShiftWidget>(vork::host::runDesktopCard, argc, argv);
}
