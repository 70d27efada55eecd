/*
 * Reads the command line of `show` in two steps: the leading word and a request for help are dealt
 * with first, then the options one by one. TRY hands the first error straight back to the caller,
 * so a half-read ShowOptions never gets out.
 */
#include "host/cards/ShowOptions.h"

#include <vector>

#include "base/Options.h"
#include "time/MomentArg.h"

namespace vork::host {

Result<ShowOptions> readShowOptions(std::span<const std::string_view> args) {
  ShowOptions out;
  // Tells whether `--output` came at all. It is checked against the kind only after the loop,
  // because `--output` may stand before `--desktop`.
  bool outputGiven = false;
  OptionReader options("show", args);
  while (options.next()) {
    if (options.is("--family")) {
      out.family = TRY(vork::timeline::familyArg(TRY(options.value())));
    } else if (options.is("--desktop")) {
      TRY(options.flag());
      out.kind = CardKind::desktop;
    } else if (options.is("--position")) {
      out.position = TRY(positionArg(TRY(options.value())));
    } else if (options.is("--output")) {
      out.output = TRY(options.value());
      outputGiven = true;
    } else if (options.is("--at")) {
      out.start = TRY(vork::cal::momentArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }
  // Only the desktop card chooses its output: a window goes where the desktop puts it.
  if (outputGiven && out.kind != CardKind::desktop)
    return fail(Error::usage("--output is for the desktop card (show --desktop)"));
  return out;
}

Result<ShowRequest> readShowRequest(int argc, char** argv) {
  std::vector<std::string_view> args = argumentsOf(argc, argv);
  // Only the first word is dropped; a second `show` goes to the option reader like any other
  // argument.
  if (!args.empty() && args.front() == "show") args.erase(args.begin());
  if (asksForHelp(args)) return ShowRequest{.help = true, .options = {}};
  return ShowRequest{.help = false, .options = TRY(readShowOptions(args))};
}

}  // namespace vork::host
