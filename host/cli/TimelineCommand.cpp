/*
 * Checks its one option, asks the provider for a timeline, builds the whole answer in one string
 * as JSON or plain lines, and writes it once at the end.
 */
#include "host/cli/TimelineCommand.h"

#include <chrono>
#include <string>

#include "host/cli/CommandOutput.h"
#include "host/cli/EntryText.h"
#include "host/days/CommandAnswer.h"
#include "time/MomentText.h"
#include "timeline/Context.h"
#include "timeline/Family.h"

namespace vork::host {

using vork::timeline::Context;
using vork::timeline::Family;

Result<> timelineCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  // A bad option returns here, before the provider is asked.
  const bool json = TRY(jsonFlagOnly("timeline", args));
  const auto timeline =
      timelineWithin(config.provider, std::chrono::milliseconds(0), Context::forFamily(Family::systemSmall)).value;
  const std::string reload = vork::cal::formatMomentUTC(timeline.policy.after);
  std::string out;
  if (json) {
    // Each entry exactly as `entry --json` prints it.
    out = "{\"entries\":[";
    for (std::size_t i = 0; i < timeline.entries.size(); ++i) {
      // The comma goes before every entry but the first, so no entries still give a valid empty
      // array.
      if (i > 0) out += ',';
      out += text::json(timeline.entries[i]);
    }
    // The moment goes in unescaped, so its text must hold no quote or backslash.
    out += "],\"reload\":\"" + reload + "\"}\n";
  } else {
    for (const auto& e : timeline.entries) out += text::line(e) + "\n";
    out += "reload after " + reload + "\n";
  }
  writeOut(out);
  return {};
}

}  // namespace vork::host
