/*
 * Fills a BarOptions from the command line, one option per turn of the loop; the first missing or
 * bad value returns at once as an error through TRY, and options not given keep the struct's
 * defaults.
 */
#include "host/bar/BarOptions.h"

#include "base/Options.h"
#include "time/MomentArg.h"
#include "widget/Crew.h"

namespace vork::host {

Result<BarOptions> readBarOptions(std::span<const std::string_view> args) {
  BarOptions out;
  OptionReader options("bar", args);
  while (options.next()) {
    if (options.is("--format")) {
      out.format = TRY(barFormatArg(TRY(options.value())));
    } else if (options.is("--crew")) {
      out.crew = TRY(widget::crewArg(TRY(options.value())));
    } else if (options.is("--once")) {
      out.once = TRY(options.flag());
    } else if (options.is("--at")) {
      out.start = TRY(vork::cal::momentArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }
  return out;
}

}  // namespace vork::host
