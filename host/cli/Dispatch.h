#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "base/Error.h"
#include "widget/ShiftWidget.h"

// The VORKWidget command line: one table of commands, each a function of its arguments.
namespace vork::host {

struct Command {
  std::string_view name;
  std::string_view synopsis;  // shown by --help
  std::function<Result<>(std::span<const std::string_view> args)> run;
};

// The widget host on the command line: answers the gallery's and the timeline's questions,
// draws cards to PNG files, and starts the live card (a separate program, so that the others
// never load GTK).
int runCommandLine(const ShiftWidget::Configuration& config, int argc, char** argv);

}  // namespace vork::host
