// Runs the shell once on the page given as its argument and prints, after the first finished
// navigation, the status-bar style and the page's cookies, then the zoom and the window's size.
// Keys ("<Control>plus") and sizes ("700x500") after the address are applied, in order, before
// the shell quits. The relaunch tests start it twice.

#include <cstdio>

#include "ShellHarness.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: vork_shell_probe URL [KEY|WxH]...\n", stderr);
    return 2;
  }
  vork::testing::ShellScript script{.homeURL = argv[1], .probeJS = "document.cookie"};
  for (int i = 2; i < argc; ++i) {
    int width = 0, height = 0;
    if (std::sscanf(argv[i], "%dx%d", &width, &height) == 2)
      script.afterSettle.push_back(vork::testing::Step::resize(width, height));
    else
      script.afterSettle.push_back(vork::testing::Step::press(argv[i], false));
  }
  const auto run = vork::testing::runShell(script);
  if (!run.application) {
    std::fprintf(stderr, "the shell did not run: %s\n", run.application.error().message().c_str());
    return 1;
  }
  if (run.settles.empty()) {
    std::fprintf(stderr, "no finished navigation (failed %d, timed out %d)\n", run.failedNavigations, run.timedOut);
    return 1;
  }
  const auto& first = run.settles[0];
  std::printf("style=%d cookie=%s\n", static_cast<int>(first.style), first.probe.c_str());
  std::printf("zoom=%g size=%dx%d\n", first.zoom, first.window ? first.window->width : 0,
              first.window ? first.window->height : 0);
  return 0;
}
