/*
 * Writes text to stdout unformatted, and reads the arguments of a command that takes only --json,
 * refusing anything else, a bare word included.
 */
#include "host/cli/CommandOutput.h"

#include <cstdio>

#include "base/Options.h"

namespace vork::host {

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

Result<bool> jsonFlagOnly(std::string_view command, std::span<const std::string_view> args) {
  OptionReader options(command, args);
  bool json = false;
  while (options.next()) {
    if (!options.is("--json")) return fail(options.unknown());
    json = TRY(options.flag());
  }
  return json;
}

}  // namespace vork::host
