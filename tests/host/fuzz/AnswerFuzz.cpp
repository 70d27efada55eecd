// Fuzz harness: any bytes as the answer the bar's short-lived child writes to its parent
// (host/days/AnswerText: parseAnswer).
//
// Properties, on every input:
// - parseAnswer gives an answer or why not: no crash, no exception, no undefined behaviour (a
//   number that is no whole count of milliseconds is no answer);
// - an answer, written again in answerText's shape, parses back to the same answer, its
//   download's outcome included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/days/AnswerText.h"
#include "tests/support/FuzzCheck.h"

using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "answer";

// The download's outcome, as a text to compare: none, kept, or the failure's message.
std::string downloadText(const vork::host::DayAnswer& answer) {
  if (!answer.download) return "none";
  return *answer.download ? "kept" : "failed: " + answer.download->error().message();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto answer = vork::host::parseAnswer(text);
  if (!answer) return 0;
  const std::string again = vork::host::answerTextOf(*answer);
  const auto reread = vork::host::parseAnswer(again);
  check(reread.has_value(), kHarness, "an answer that does not parse once written again", again);
  check(reread->entry == answer->entry && reread->reload == answer->reload && reread->month == answer->month &&
            downloadText(*reread) == downloadText(*answer),
        kHarness, "an answer that reads differently once written again", again);
  return 0;
}
