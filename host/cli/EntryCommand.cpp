/*
 * Reads every option before asking the provider for anything, so a bad argument fails with no
 * entry printed, then writes one line per moment in the order given.
 */
#include "host/cli/EntryCommand.h"

#include <cstdio>
#include <vector>

#include "base/Options.h"
#include "host/cli/CommandOutput.h"
#include "host/cli/EntryText.h"
#include "host/days/CommandAnswer.h"
#include "time/MomentArg.h"
#include "widget/ShiftEntry.h"

namespace vork::host {

using vork::cal::Moment;

Result<> entryCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  std::vector<Moment> moments;
  bool json = false;
  OptionReader options("entry", args);
  while (options.next()) {
    if (options.is("--json")) {
      json = TRY(options.flag());
    } else if (options.is("--at")) {
      moments.push_back(TRY(vork::cal::momentArg(TRY(options.value()))));
    } else {
      return fail(options.unknown());
    }
  }
  // The clock is read only when no --at was given.
  if (moments.empty()) moments.push_back(config.provider.now());
  for (const Moment m : moments) {
    const ShiftEntry entry = entryWithin(config.provider, m).value;
    writeOut((json ? text::json(entry) : text::line(entry)) + "\n");
    // Flushed per entry, so a reader on a pipe has each line before the next answer is waited for.
    std::fflush(stdout);
  }
  return {};
}

}  // namespace vork::host
