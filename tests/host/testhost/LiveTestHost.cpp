// VORKWidgetShow with the test's lunar source; built under that name beside the command-line test
// host, where its `show` looks for it.
#include "TestLunarSource.h"
#include "host/cards/live/LiveHost.h"
#include "timeline/WidgetMain.h"

int main(int argc, char** argv) {
  return vork::timeline::widgetMain<ShiftWidget>(
      [](const ShiftWidget::Configuration& config, int n, char** args) {
        return vork::host::runLiveHost(vork::testing::withTestLunarSource(config), n, args);
      },
      argc, argv);
}
