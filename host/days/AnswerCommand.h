#pragma once

#include <optional>

#include "widget/ShiftProvider.h"

namespace vork::host {

// Runs the hidden command of an answer child (see AnswerCommandLine.h) when `argv` names it, with this program's
// provider, and gives the exit status; nothing for any other command line. Every program that starts answer children
// calls it before anything else in its main.
std::optional<int> runAnswerCommand(const ShiftProvider& provider, int argc, char** argv);

}  // namespace vork::host
