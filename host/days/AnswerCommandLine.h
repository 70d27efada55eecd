#pragma once

#include <chrono>
#include <string_view>

#include "widget/ShiftProvider.h"

// What the two sides of an answer child agree on: the parent that starts it (AnswerChild) and the
// child's own command (AnswerCommand), which know nothing else of each other.
namespace vork::host {

// The command line of an answer child, the program that started it run afresh:
//   <program> answer-child --clock-offset-ms N   the provider on the wall clock plus N ms
//   <program> answer-child --at-ms N             the provider on a clock standing at N ms after 1970
// It writes the provider's answer to stdout and exits. No --help or manual page names it: it is
// the programs' own business.
inline constexpr std::string_view kAnswerCommand = "answer-child";
inline constexpr std::string_view kRunningClockOption = "--clock-offset-ms";
inline constexpr std::string_view kStandingClockOption = "--at-ms";

// How long the provider's answer may take before its child is ended and counts as no answer: two
// of the lunar source's timeout intervals (20 s for the widget's 10 s), one to connect, one for a
// transfer that stalls. A site that keeps a transfer crawling along passes every interval of
// curl's; this limit ends it. The child bounds its own life by it too.
inline std::chrono::milliseconds answerTimeLimit(const ShiftProvider& provider) {
  constexpr int kIntervals = 2;
  return kIntervals * provider.lunarSource().timeoutInterval;
}

}  // namespace vork::host
