/*
 * Reads the bar options, opens a world on the widget's provider and prints status lines from it to
 * stdout. The options are all read first, so a bad one fails before the world is opened. Then one
 * line is printed with --once, or runBar takes over.
 */
#include "host/cli/BarCommand.h"

#include <optional>
#include <string>

#include "base/Options.h"
#include "host/bar/BarView.h"
#include "host/days/SystemWorld.h"
#include "time/MomentArg.h"
#include "time/MomentText.h"
#include "widget/Crew.h"

namespace vork::host {
Result<> barCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  BarFormat format = BarFormat::plain;
  bool once = false;
  std::string crew;
  // Stays empty without --at and goes to SystemWorld::open like that; `crew` likewise stays an
  // empty string without --crew.
  std::optional<vork::cal::Moment> start;
  OptionReader options("bar", args);
  while (options.next()) {
    if (options.is("--format")) {
      format = TRY(barFormatArg(TRY(options.value())));
    } else if (options.is("--crew")) {
      crew = TRY(widget::crewArg(TRY(options.value())));
    } else if (options.is("--once")) {
      once = TRY(options.flag());
    } else if (options.is("--at")) {
      start = TRY(vork::cal::momentArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }

  const auto world = TRY(SystemWorld::open(config.provider, start));
  world->watch(stdoutReader());
  if (once)
    printOnce(*world, writeLineToStdout, format, crew);
  else
    runBar(*world, writeLineToStdout, format, crew);
  return {};
}

}  // namespace vork::host
