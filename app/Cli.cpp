/*
 * Turns the program's arguments into a command: show the help, or run the shell in a window mode.
 * The help check comes before the options are read, so once it says yes, a bad option is not
 * reported.
 */
#include "app/Cli.h"

#include <config/SiteConfig.h>

#include "base/Options.h"

namespace vork::app {

namespace {

Result<RunShell> runShell(std::span<const std::string_view> args) {
  RunShell run;
  OptionReader options("VORK", args);
  while (options.next()) {
    if (!options.is("--fullscreen")) return fail(options.unknown());
    TRY(options.flag());
    run.windowMode = appkit::WindowMode::fullscreen;
  }
  return run;
}

}  // namespace

Result<Command> parseCommandLine(const std::vector<std::string>& args) {
  // The views borrow the text of `args`; the returned command keeps none of them.
  const std::vector<std::string_view> views(args.begin(), args.end());
  if (asksForHelp(views)) return ShowHelp{};
  auto run = runShell(views);
  // Keeps the reader's own message and adds where to look.
  if (!run) return fail(Error::usage(run.error().what + " (see VORK --help)"));
  return *run;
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
