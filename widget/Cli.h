#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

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

int run(int argc, char** argv);

}  // namespace WidgetCli
