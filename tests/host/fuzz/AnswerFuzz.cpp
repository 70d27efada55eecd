// Fuzz harness: any bytes as the answer the bar's short-lived child writes to its parent
// (host/days/AnswerText: parseAnswer).
//
// Properties, on every input:
// - parseAnswer gives an answer or nothing: no crash, no exception, no undefined behaviour (a
//   number that is no whole count of milliseconds is no answer);
// - an answer, written again in answerText's shape, parses back to the same answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "host/days/AnswerText.h"
#include "tests/support/FuzzCheck.h"

using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "answer";

// answerText's members, from an answer rather than a provider.
std::string textOf(const vork::host::DayAnswer& answer) {
  using vork::cal::unixMillis;
  const nlohmann::json j = {{"date", unixMillis(answer.entry.date)},
                            {"week", answer.entry.week},
                            {"solar", answer.entry.solar},
                            {"lunar", answer.entry.lunar},
                            {"shift", answer.entry.shift},
                            {"reload", unixMillis(answer.reload)},
                            {"month", answer.month}};
  return j.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto answer = vork::host::parseAnswer(text);
  if (!answer) return 0;
  const std::string again = textOf(*answer);
  const auto reread = vork::host::parseAnswer(again);
  check(reread.has_value(), kHarness, "an answer that does not parse once written again", again);
  check(reread->entry == answer->entry && reread->reload == answer->reload && reread->month == answer->month, kHarness,
        "an answer that reads differently once written again", again);
  return 0;
}
