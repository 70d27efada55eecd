#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "time/Civil.h"
#include "time/Moment.h"

namespace vork::cal {

// "YYYY-MM-DD", a valid Gregorian date with a four-digit year.
std::optional<CivilDate> parseCivilDate(std::string_view text);

// An ISO 8601 date-time with a zone designator: "2022-03-06T16:00:00Z",
// "2022-03-07T00:00:00+08:00" (seconds, a decimal fraction of them and the offset's colon are
// optional; digits past milliseconds are dropped), or "@" and a count of Unix seconds
// ("@1646582400", "@-86400") within the same years, 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
std::optional<Moment> parseMoment(std::string_view text);

// "YYYY-MM-DD", as parseCivilDate reads it.
std::string formatCivilDate(const CivilDate& date);

// ISO 8601 in UTC: "2022-03-06T16:00:00Z", with ".mmm" before the Z when the milliseconds are not 0.
std::string formatMomentUTC(Moment m);

// Appends `value` as printf's "%0<width>d" would write it, in ASCII digits, whatever the locale.
void appendZeroPadded(std::string& out, std::int64_t value, int width);

}  // namespace vork::cal
