#include "host/cli/ShowCommand.h"

#include "host/cards/ShowOptions.h"
#include "host/cli/SiblingProgram.h"

namespace vork::host {
namespace {

// The live card runs in its own program beside this one, which alone links GTK: loading GTK
// costs every other command several megabytes and start-up time for nothing. The desktop card,
// resident all day, has a program of its own without any toolkit.
constexpr std::string_view kLiveProgram = "VORKWidgetShow";

}  // namespace

// The options are checked here, before anything starts, and go through as given: the card's
// program reads them again.
Result<> showCommand(std::span<const std::string_view> args) {
  const ShowOptions options = TRY(readShowOptions(args));
  const std::string_view program = options.kind == CardKind::desktop ? kDesktopCardProgram : kLiveProgram;
  return becomeSibling(program, std::nullopt, "show", args);
}

}  // namespace vork::host
