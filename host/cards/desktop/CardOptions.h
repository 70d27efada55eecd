#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "host/cards/CardPosition.h"
#include "time/Moment.h"
#include "timeline/Family.h"

namespace vork::host {

// `show --desktop`'s options, read in one place.
struct CardOptions {
  vork::timeline::Family family = vork::timeline::Family::systemSmall;
  std::optional<CardPosition> position;    // the top-left corner; the remembered one without it
  std::string output;                      // a Wayland output's name; the first one when empty
  std::optional<vork::cal::Moment> start;  // --at: the card's clock starts there
  bool help = false;
};

// Reads `show [--desktop] [--family small|medium] [--position X,Y] [--output NAME] [--at MOMENT]`;
// a usage error names what is wrong.
Result<CardOptions> readCardOptions(std::span<const std::string_view> args);

inline constexpr std::string_view kCardUsage =
    "Usage: VORKWidget show --desktop [--family small|medium] [--position X,Y] [--output NAME] [--at MOMENT]";

}  // namespace vork::host
