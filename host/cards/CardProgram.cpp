/*
 * Turns every way a card program's run can go, from an answered command to a failed card, into one
 * exit status.
 */
#include "host/cards/CardProgram.h"

#include <cstdio>

#include "host/days/AnswerCommand.h"

namespace vork::host {

int runCardProgram(const ShiftWidget::Configuration& config, int argc, char** argv, const CardRun& run) {
  if (const auto answered = runAnswerCommand(config.provider, argc, argv)) return *answered;
  const auto request = readShowRequest(argc, argv);
  if (!request) return reportError(kCardProgramName, request.error());
  if (request->help) {
    // The view covers a whole string literal, so its data ends with the null that fputs needs.
    std::fputs(kShowUsage.data(), stdout);
    return 0;
  }
  const auto ran = run(request->options);
  if (!ran) return reportError(kCardProgramName, ran.error());
  return *ran;
}

}  // namespace vork::host
