#include "app/Cli.h"

#include <config/SiteConfig.h>

namespace vork::app {

Command parseCommandLine(const std::vector<std::string>& args) {
  RunShell run;
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return ShowHelp{};
    if (arg == "--fullscreen") {
      run.windowMode = appkit::WindowMode::fullscreen;
      continue;
    }
    if (arg.starts_with("-")) return BadUsage{"unknown option '" + arg + "' (see VORK --help)"};
    return BadUsage{"unexpected argument '" + arg + "' (see VORK --help)"};
  }
  return run;
}

std::string helpText() {
  return "Usage: VORK [--fullscreen]\n"
         "Shows the crew's web site (" +
         std::string(kSiteBaseURL) +
         "/) in a window that fills the screen's work area.\n"
         "\n"
         "Options:\n"
         "  --fullscreen  cover the whole screen, without the header bar (kiosk and phone use)\n"
         "  -h, --help    show this text and exit\n";
}

}  // namespace vork::app
