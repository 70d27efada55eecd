#pragma once

#include <optional>
#include <string_view>

#include "widget/ShiftProvider.h"

namespace vork::host {

// The command line of an answer child (see AnswerChild), the program that started it run afresh:
//   <program> answer-child --clock-offset-ms N   the provider on the wall clock plus N ms
//   <program> answer-child --at-ms N             the provider on a clock standing at N ms after 1970
// It writes the provider's answer to stdout and exits. No --help or manual page names it: it is
// the programs' own business.
inline constexpr std::string_view kAnswerCommand = "answer-child";

// Runs the hidden command when `argv` names it, with this program's provider, and gives the exit
// status; nothing for any other command line. Every program that starts answer children calls it
// before anything else in its main.
std::optional<int> runAnswerCommand(const ShiftProvider& provider, int argc, char** argv);

}  // namespace vork::host
