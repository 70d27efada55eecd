/*
 * Turns the bar command's options into either a single status line or a running loop. Both paths
 * draw their entries from one SystemBar, built on the configured provider and the optional --at
 * moment. Options are parsed in full before the bar is created, so a bad argument prints no line.
 */
#include "widget/desktop/BarCommand.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/Options.h"
#include "calendar/MomentText.h"
#include "widget/MomentArg.h"
#include "widget/desktop/Crew.h"
#include "widget/desktop/SystemBar.h"

namespace vork::widget {

int barCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  BarFormat format = BarFormat::plain;
  bool once = false;
  std::string crew;
  std::optional<vork::cal::Moment> start;
  OptionReader options("bar", args);
  while (options.next()) {
    if (options.is("--format")) {
      const std::string_view name = options.value();
      const auto f = barFormatNamed(name);
      if (!f) throw UsageError("not a bar format: '" + std::string(name) + "' (expected waybar, i3blocks or plain)");
      format = *f;
    } else if (options.is("--crew")) {
      crew = crewArg(options.value());
    } else if (options.is("--once")) {
      once = options.flag();
    } else if (options.is("--at")) {
      start = momentArg(options.value());
    } else {
      options.unknown();
    }
  }

  // Parsing lies outside this try, so its usage errors reach the caller; a runtime_error from here
  // on becomes exit status 1.
  try {
    SystemBar bar(config.provider, start);
    if (once) {
      const auto update = bar.update();
      // The seven days ahead match what runBar passes. Without an update nothing is written, and
      // the status is still 0.
      if (update) bar.write(barLine(update->entry, daysAfter(update->entry.date, 7), format, crew));
      return 0;
    }
    runBar(bar, format, crew);
    return 0;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "VORKWidget: %s\n", e.what());
    return 1;
  }
}

}  // namespace vork::widget
