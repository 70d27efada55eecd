// VORKWidgetSearch with the test's lunar source; built under that name beside the command-line test
// host.
#include "TestLunarSource.h"
#include "host/search/SearchProgram.h"

int main(int argc, char** argv) {
  return vork::host::runSearchProgram(vork::testing::withTestLunarSource(ShiftProvider{}), argc, argv);
}
