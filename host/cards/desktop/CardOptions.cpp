/*
 * Reads the desktop card's options into a CardOptions, stopping at the first error and returning
 * it as a Result. Help is answered before any option is read, so the other fields then keep their
 * defaults.
 */
#include "host/cards/desktop/CardOptions.h"

#include <string>

#include "base/Options.h"
#include "time/MomentArg.h"

namespace vork::host {

Result<CardOptions> readCardOptions(std::span<const std::string_view> args) {
  CardOptions out;
  if (vork::asksForHelp(args)) {
    out.help = true;
    return out;
  }
  vork::OptionReader options("show", args);
  while (options.next()) {
    if (options.is("--family")) {
      // Kept in a variable because the error below quotes it.
      const std::string_view value = TRY(options.value());
      const auto f = vork::timeline::familyFromShortName(value);
      if (!f) return fail(Error::usage("not a family: '" + std::string(value) + "' (expected small or medium)"));
      out.family = *f;
    } else if (options.is("--desktop")) {
      TRY(options.flag());
    } else if (options.is("--position")) {
      const std::string_view value = TRY(options.value());
      // Stored before it is tested: on failure the error is returned and `out` is dropped with its
      // unset position.
      out.position = parseCardPosition(value);
      if (!out.position)
        return fail(Error::usage("not a position: '" + std::string(value) + "' (expected X,Y, e.g. 40,50)"));
    } else if (options.is("--output")) {
      out.output = TRY(options.value());
    } else if (options.is("--at")) {
      // The inner TRY passes on an error in fetching the value, the outer one an error in reading
      // it as a moment.
      out.start = TRY(momentArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }
  return out;
}

}  // namespace vork::host
