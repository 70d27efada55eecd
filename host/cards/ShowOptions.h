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

// The name both card programs go by in their messages: the command the user typed.
inline constexpr std::string_view kCardProgramName = "VORKWidget";
// The desktop entry the cards belong to (host/data): its id names the card's window or surface to
// the desktop (X11's WM_CLASS, the Wayland app id, a layer surface's namespace).
inline constexpr std::string_view kCardAppId = "vork.mirtal.VORKWidget";
// The desktop card's program, installed beside VORKWidget.
inline constexpr std::string_view kDesktopCardProgram = "VORKWidgetCard";

// Which card `show` starts: the live card in a window (VORKWidgetShow), or the desktop card
// (VORKWidgetCard, with --desktop).
enum class CardKind { live, desktop };

// `show`'s options, read in one place for both cards.
struct ShowOptions {
  CardKind kind = CardKind::live;
  vork::timeline::Family family = vork::timeline::Family::systemSmall;
  std::optional<CardPosition> position;    // the top-left corner; the remembered one without it
  std::string output;                      // the desktop card's Wayland output; the first one when empty
  std::optional<vork::cal::Moment> start;  // --at: the card's clock starts there
};

// Reads `[--desktop] [--family small|medium] [--position X,Y] [--output NAME] [--at MOMENT]`; a usage
// error names what is wrong (--output without --desktop among them).
Result<ShowOptions> readShowOptions(std::span<const std::string_view> args);

inline constexpr std::string_view kShowUsage =
    "Usage: VORKWidget show [--family small|medium] [--position X,Y] [--at MOMENT]\n"
    "       VORKWidget show --desktop [--family small|medium] [--position X,Y] [--output NAME] [--at MOMENT]\n";

// What a card program does with its command line: `show` and its options (the word `show` itself
// may lead, as VORKWidget passes it on), or a request for help.
struct ShowRequest {
  bool help = false;
  ShowOptions options;
};
Result<ShowRequest> readShowRequest(int argc, char** argv);

}  // namespace vork::host
