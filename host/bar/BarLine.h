#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "widget/Crew.h"
#include "widget/ShiftEntry.h"

// One status-bar line per update, in the forms the common bars read.
namespace vork::host {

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

// Text that Pango markup shows as it is: & < > " ' escaped.
std::string escapeMarkup(std::string_view text);

// When `crew` is on duty next, counted from the Shanghai day of `today`: "今天值班", "明天值班",
// "后天值班", or the month-day ("12-20 值班").
std::string nextDutyText(vork::cal::Moment today, std::string_view crew);

// The line for `entry` (no newline), with the days ahead for the waybar tooltip. With a `crew`
// (one of ShiftData::pat), a day on which that crew is on duty carries the waybar class
// "on-duty", and the tooltip says when that crew works next.
std::string barLine(const ShiftEntry& entry, std::span<const BarDay> ahead, BarFormat format,
                    std::string_view crew = {});

}  // namespace vork::host
