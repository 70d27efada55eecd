// Runs the shell once on the page given as its argument and prints the status-bar style and
// the page's cookies after the first finished navigation. The relaunch test starts it twice.

#include <cstdio>

#include "ShellHarness.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vork_shell_probe URL\n", stderr);
    return 2;
  }
  const auto run = vork::testing::runShell({.homeURL = argv[1], .probeJS = "document.cookie"});
  if (run.settles.empty()) {
    std::fprintf(stderr, "no finished navigation (failed %d, timed out %d)\n", run.failedNavigations, run.timedOut);
    return 1;
  }
  std::printf("style=%d cookie=%s\n", static_cast<int>(run.settles[0].style), run.settles[0].probe.c_str());
  return 0;
}
