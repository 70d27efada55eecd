/*
 * Turns the arguments of `show` into a CardOptions in one pass, and throws a UsageError at the
 * first family or position it cannot read. The request for help is looked for ahead of that pass,
 * so it wins over arguments that would otherwise be errors. A repeated option overwrites the
 * earlier one's value.
 */
#include "host/card/CardOptions.h"

#include <string>

#include "base/Options.h"
#include "host/MomentArg.h"

namespace vork::host {

CardOptions readCardOptions(std::span<const std::string_view> args) {
  CardOptions out;
  if (vork::asksForHelp(args)) {
    out.help = true;
    return out;
  }
  vork::OptionReader options("show", args);
  while (options.next()) {
    if (options.is("--family")) {
      const std::string_view value = options.value();
      const auto f = vork::timeline::familyFromShortName(value);
      if (!f) throw vork::UsageError("not a family: '" + std::string(value) + "' (expected small or medium)");
      out.family = *f;
    } else if (options.is("--desktop")) {
      // Accepted without a trace in the result: CardOptions comes out the same with or without it.
      options.flag();
    } else if (options.is("--position")) {
      const std::string_view value = options.value();
      out.position = parseCardPosition(value);
      if (!out.position)
        throw vork::UsageError("not a position: '" + std::string(value) + "' (expected X,Y, e.g. 40,50)");
    } else if (options.is("--output")) {
      out.output = options.value();
    } else if (options.is("--at")) {
      out.start = momentArg(options.value());
    } else {
      options.unknown();
    }
  }
  return out;
}

}  // namespace vork::host
