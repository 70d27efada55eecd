#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "widget/ShiftWidget.h"

// The VORKWidget command line: one table of commands, each a function of its arguments.
namespace WidgetCli {

// Bad input from the user: one line on stderr, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Command {
  std::string_view name;
  std::string_view synopsis;  // shown by --help
  std::function<int(std::span<const std::string_view> args)> run;
};

// The widget host on the command line: answers the gallery's and the timeline's questions,
// draws cards to PNG files, and starts the live card (a separate program, so that the others
// never load GTK).
int run(const ShiftWidget::Configuration& config, int argc, char** argv);

}  // namespace WidgetCli
