#pragma once

#include <string>
#include <variant>
#include <vector>

#include "appkit/Application.h"

namespace vork::app {

// What the command line asks for.
struct RunShell {
  appkit::WindowMode windowMode = appkit::WindowMode::normal;
};
struct ShowHelp {};
struct BadUsage {
  std::string message;  // one line, without the program name
};
using Command = std::variant<RunShell, ShowHelp, BadUsage>;

Command parseCommandLine(const std::vector<std::string>& args);  // args without the program name
std::string helpText();

}  // namespace vork::app
