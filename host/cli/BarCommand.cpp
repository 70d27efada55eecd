#include "host/cli/BarCommand.h"

#include "host/bar/BarOptions.h"
#include "host/cli/SiblingProgram.h"

namespace vork::host {
namespace {

// The bar runs all day in its own program, which links neither the card nor any toolkit: in this
// one the libraries of the card, the tray and the reminder would stay mapped for nothing.
constexpr std::string_view kBarProgram = "VORKWidgetBar";

}  // namespace

Result<> barCommand(std::string_view argv0, std::span<const std::string_view> args) {
  TRY(readBarOptions(args));
  return becomeSibling(kBarProgram, argv0, "bar", args);
}

}  // namespace vork::host
