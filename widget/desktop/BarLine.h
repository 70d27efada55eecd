#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "widget/ShiftEntry.h"

// One status-bar line per update, in the forms the common bars read.
namespace vork::widget {

enum class BarFormat {
  plain,     // 乙班 周四 12-17 冬月初九 — polybar's `tail = true`, anything that reads lines
  waybar,    // a custom module's `return-type: json`
  i3blocks,  // `format=json` with `interval=persist`
};

std::optional<BarFormat> barFormatNamed(std::string_view name);

// A day after today, as the waybar tooltip lists it.
struct BarDay {
  std::string solar;  // 12-18
  std::string week;   // 周五
  std::string shift;  // 甲班
};

// The crews of the `count` Shanghai days after the day of `today`.
std::vector<BarDay> daysAfter(vork::cal::Moment today, int count);

// "jia", "bing" or "yi": the crew's name in the ASCII that CSS classes and icons want.
std::string_view crewSlug(std::string_view shift);

// Text that Pango markup shows as it is: & < > " ' escaped.
std::string escapeMarkup(std::string_view text);

// The line for `entry` (no newline), with the days ahead for the waybar tooltip.
std::string barLine(const ShiftEntry& entry, std::span<const BarDay> ahead, BarFormat format);

}  // namespace vork::widget
