// Fuzz harness: the values and options of VORKWidget's command line. The input is a list of
// arguments separated by NUL bytes (a command line cannot hold one); its first argument goes to
// every value reader, and the whole list to show's option reader.
//
// Properties, on every input:
// - a value that parses prints back to a text that parses to the same value (MOMENT through
//   formatMomentUTC; dates, positions and reminder times to the very text given; a crew to
//   itself);
// - anything else is a usage error (exit status 2) whose message is one line;
// - show's options either read, with every value within its range, or give such a usage error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "host/bar/BarLine.h"
#include "host/cards/CardPosition.h"
#include "host/cards/ShowOptions.h"
#include "host/remind/Reminder.h"
#include "tests/support/FuzzCheck.h"
#include "time/MomentArg.h"
#include "time/MomentText.h"
#include "widget/Crew.h"

using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "arguments";

template <class T>
void checkUsage(const vork::Result<T>& result, std::string_view what, std::string_view text) {
  if (result) return;
  check(result.error().kind == vork::ErrorKind::usage, kHarness, "bad input that is no usage error", what);
  const std::string line = vork::reportLine("VORKWidget", result.error());
  check(line.find_first_of("\r\n") == line.size() - 1, kHarness, "a usage error of more than one line", text);
}

void values(std::string_view text) {
  if (const auto m = vork::cal::momentArg(text)) {
    const std::string printed = vork::cal::formatMomentUTC(*m);
    const auto again = vork::cal::momentArg(printed);
    check(again && *again == *m, kHarness, "a MOMENT that does not read back from its printed form", printed);
  } else {
    checkUsage(m, "MOMENT", text);
  }
  if (const auto d = vork::cal::dateArg(text)) {
    check(vork::cal::formatCivilDate(*d) == text, kHarness, "a date that prints differently", text);
  } else {
    checkUsage(d, "date", text);
  }
  if (const auto p = vork::host::positionArg(text)) {
    check(p->x >= 0 && p->x <= 32767 && p->y >= 0 && p->y <= 32767, kHarness, "a position out of range", text);
    const auto again = vork::host::positionArg(vork::host::formatCardPosition(*p));
    check(again && *again == *p, kHarness, "a position that does not read back from its printed form", text);
  } else {
    checkUsage(p, "position", text);
  }
  if (const auto c = vork::widget::crewArg(text)) {
    check(vork::widget::crewText(*c) == text, kHarness, "a crew that is not the text given", text);
  } else {
    checkUsage(c, "crew", text);
  }
  checkUsage(vork::host::barFormatArg(text), "bar format", text);
  if (const auto t = vork::host::reminderTimeArg(text)) {
    check(t->hour >= 0 && t->hour <= 23 && t->minute >= 0 && t->minute <= 59, kHarness, "a time out of range", text);
    check(vork::host::formatReminderTime(*t) == text, kHarness, "a reminder time that prints differently", text);
  } else {
    checkUsage(t, "reminder time", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (;;) {
    const auto nul = input.find('\0');
    args.push_back(input.substr(0, nul));
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  values(args.front());

  const auto show = vork::host::readShowOptions(args);
  if (show) {
    if (show->position)
      check(
          show->position->x >= 0 && show->position->x <= 32767 && show->position->y >= 0 && show->position->y <= 32767,
          kHarness, "show's position out of range");
  } else {
    checkUsage(show, "show's options", args.front());
  }
  return 0;
}
