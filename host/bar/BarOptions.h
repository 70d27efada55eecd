#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "host/bar/BarLine.h"
#include "time/Moment.h"
#include "widget/Crew.h"

namespace vork::host {

// `bar`'s options, read in one place for VORKWidget, which checks them before it starts the bar's
// own program, and for that program (VORKWidgetBar), which runs with them.
struct BarOptions {
  BarFormat format = BarFormat::plain;
  std::optional<widget::Crew> crew;        // the crew whose days are marked
  bool once = false;                       // one line, then exit
  std::optional<vork::cal::Moment> start;  // --at: the bar's clock starts there
};

// Reads `[--format waybar|i3blocks|plain] [--crew 甲班|丙班|乙班] [--once] [--at MOMENT]`; a usage
// error names what is wrong.
Result<BarOptions> readBarOptions(std::span<const std::string_view> args);

// What --help shows after the program's name.
inline constexpr std::string_view kBarSynopsis =
    "bar [--format waybar|i3blocks|plain] [--crew 甲班|丙班|乙班] [--once] [--at MOMENT]\n"
    "                                 a status-bar module: a line now, at every Shanghai midnight and\n"
    "                                 reload moment, and on SIGUSR1 (or a bar's SIGRTMIN+N signal)";

}  // namespace vork::host
