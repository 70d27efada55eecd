// VORKWidgetBar with the test's lunar source; built under that name beside the command-line test
// host, whose `bar` becomes it.
#include "TestLunarSource.h"
#include "host/bar/BarProgram.h"

int main(int argc, char** argv) {
  return vork::host::runBarProgram(vork::testing::withTestLunarSource(ShiftProvider{}), argc, argv);
}
