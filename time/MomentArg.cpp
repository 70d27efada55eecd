/*
 * The parsers return an empty optional without a reason, so both functions quote the rejected text
 * and list the accepted forms in a usage error instead of saying which part was wrong.
 */
#include "time/MomentArg.h"

#include <string>

#include "time/MomentText.h"

namespace vork::cal {

Result<Moment> momentArg(std::string_view text) {
  if (auto m = parseMoment(text)) return *m;
  return fail(Error::usage(
      "not a moment: '" + std::string(text) +
      "' (expected e.g. 2022-03-06T16:00:00Z, 2022-03-07T00:00:00+08:00 or @1646582400, in the years 0000-9999)"));
}

Result<CivilDate> dateArg(std::string_view text) {
  if (auto d = parseCivilDate(text)) return *d;
  return fail(Error::usage("not a date: '" + std::string(text) + "' (expected YYYY-MM-DD)"));
}

}  // namespace vork::cal
