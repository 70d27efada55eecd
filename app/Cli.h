#pragma once

#include <string>
#include <variant>
#include <vector>

#include "appkit/Application.h"
#include "base/Error.h"

namespace vork::app {

// What the command line asks for.
struct RunShell {
  appkit::WindowMode windowMode = appkit::WindowMode::normal;
};
struct ShowHelp {};
using Command = std::variant<RunShell, ShowHelp>;

// `args` without the program name; bad input is a usage error.
Result<Command> parseCommandLine(const std::vector<std::string>& args);
std::string helpText();

}  // namespace vork::app
