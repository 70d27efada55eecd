#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "host/days/DayTexts.h"
#include "widget/Crew.h"
#include "widget/ShiftEntry.h"

// One status-bar line per update, in the forms the common bars read.
namespace vork::host {

enum class BarFormat {
  plain,     // 乙班 周四 12-17 冬月初九 — polybar's `tail = true`, anything that reads lines
  waybar,    // a custom module's `return-type: json`
  i3blocks,  // `format=json` with `interval=persist`
};

// waybar, i3blocks or plain; anything else is a usage error naming it.
Result<BarFormat> barFormatArg(std::string_view name);

// The line for `entry` (no newline), with the days ahead for the waybar tooltip. With a `crew`, a
// day on which that crew is on duty carries the waybar class
// "on-duty", and the tooltip says when that crew works next. What the lunar label brings is shown
// without its controls, and escaped in Waybar's and i3blocks' texts, which may be read as Pango
// markup (TextUse::plainLine and markupLine in base/OutsideText.h).
std::string barLine(const ShiftEntry& entry, std::span<const DayAhead> ahead, BarFormat format,
                    std::optional<widget::Crew> crew = std::nullopt);

}  // namespace vork::host
