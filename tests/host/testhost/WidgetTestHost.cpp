// VORKWidget's command line with the test's lunar source.
#include "TestLunarSource.h"
#include "host/cli/Dispatch.h"
#include "timeline/WidgetMain.h"

int main(int argc, char** argv) {
  return vork::timeline::widgetMain<ShiftWidget>(
      [](const ShiftWidget::Configuration& config, int n, char** args) {
        return vork::host::runCommandLine(vork::testing::withTestLunarSource(config), n, args);
      },
      argc, argv);
}
