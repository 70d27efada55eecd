/*
 * Converts text to civil dates and moments, and back. The date-time parser walks the text from
 * left to right, reusing the date reader for its first ten characters, and any mismatch ends it
 * with no value, so a caller never sees a partial result. Parsing and formatting a moment both go
 * through a signed count of milliseconds since the Unix epoch in UTC.
 */
#include "time/MomentText.h"

#include <charconv>
#include <cstdint>

namespace vork::cal {
namespace {

// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t count) {
  // Lets callers pass a position at the end of the text, as parseMoment does for one cut off after
  // "+08:".
  if (pos + count > s.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// Reads only the first ten characters and ignores the rest; each caller checks what follows. The
// length test comes first so that s[4] and s[7] exist.
std::optional<CivilDate> dateAt(std::string_view s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const auto y = digits(s, 0, 4);
  const auto m = digits(s, 5, 2);
  const auto d = digits(s, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  const CivilDate date{*y, *m, *d};
  if (!isValid(date)) return std::nullopt;
  return date;
}

// The Unix seconds of 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the years the ISO form can
// spell. Every day label and the timeline add a zone offset or half an hour to a moment; within
// these bounds that arithmetic is far from overflowing.
constexpr std::int64_t kFirstUnixSecond = -62'167'219'200;
constexpr std::int64_t kLastUnixSecond = 253'402'300'799;

std::optional<Moment> fromUnixSeconds(std::string_view s) {
  std::int64_t seconds = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, seconds);
  // from_chars stops at the first character that is no digit without reporting an error, so "12x"
  // is caught by ptr falling short of the end.
  if (ec != std::errc{} || ptr != end || s.empty() || s.front() == '+') return std::nullopt;
  // Must come before the multiplication by 1000, which a larger count could overflow.
  if (seconds < kFirstUnixSecond || seconds > kLastUnixSecond) return std::nullopt;
  return momentFromUnixMillis(seconds * 1000);
}

}  // namespace

std::optional<CivilDate> parseCivilDate(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  return dateAt(text);
}

std::optional<Moment> parseMoment(std::string_view s) {
  if (!s.empty() && s.front() == '@') return fromUnixSeconds(s.substr(1));

  const auto date = dateAt(s);
  if (!date || s.size() < 16 || s[10] != 'T' || s[13] != ':') return std::nullopt;
  const auto hour = digits(s, 11, 2);
  const auto minute = digits(s, 14, 2);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  std::size_t pos = 16;
  int second = 0;
  int millis = 0;
  if (pos < s.size() && s[pos] == ':') {
    const auto sec = digits(s, pos + 1, 2);
    if (!sec || *sec > 59) return std::nullopt;
    second = *sec;
    pos += 3;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
      ++pos;
      const std::size_t start = pos;
      int scale = 100;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // ".25" adds 2 * 100 and 5 * 10, giving 250. From the fourth digit on, scale is 0, so
        // further digits are consumed but add nothing.
        millis += (s[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == start) return std::nullopt;
    }
  }
  if (pos >= s.size()) return std::nullopt;  // a zone designator is required

  std::int64_t offsetMinutes = 0;
  if (s[pos] == 'Z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    const auto oh = digits(s, pos + 1, 2);
    if (!oh) return std::nullopt;
    pos += 3;
    if (pos < s.size() && s[pos] == ':') ++pos;
    // Offset minutes are required: "+0800" and "+08:00" pass, "+08" does not.
    const auto om = digits(s, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    pos += 2;
    // The sign covers hours and minutes together: "-03:30" gives -210.
    offsetMinutes = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  const std::int64_t local =
      daysFromCivil(*date) * kMillisPerDay + ((*hour * 60 + *minute) * 60 + second) * std::int64_t{1000} + millis;
  // A zone ahead of UTC reaches a given wall-clock time earlier, hence the subtraction: midnight
  // at +08:00 is 16:00Z the day before.
  return momentFromUnixMillis(local - offsetMinutes * 60'000);
}

void appendZeroPadded(std::string& out, std::int64_t value, int width) {
  char buf[24];
  // Negating in unsigned arithmetic keeps the lowest 64-bit value defined, where a signed negation
  // would overflow.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
  (void)ec;  // 24 bytes hold every 64-bit magnitude
  // The minus sign counts towards the width: -5 at width 4 becomes "-005".
  const int length = static_cast<int>(end - buf) + (value < 0 ? 1 : 0);
  if (value < 0) out.push_back('-');
  for (int i = length; i < width; ++i) out.push_back('0');
  out.append(buf, end);
}

std::string formatCivilDate(const CivilDate& date) {
  std::string out;
  out.reserve(10);
  appendZeroPadded(out, date.year, 4);
  out.push_back('-');
  appendZeroPadded(out, date.month, 2);
  out.push_back('-');
  appendZeroPadded(out, date.day, 2);
  return out;
}

std::string formatMomentUTC(Moment m) {
  const std::int64_t ms = unixMillis(m);
  // Rounding down keeps inDay from going negative before 1970: -1 ms is day -1 with 86,399,999 ms,
  // so 23:59:59.999 on 1969-12-31.
  const std::int64_t days = floorDiv(ms, kMillisPerDay);
  const std::int64_t inDay = ms - days * kMillisPerDay;
  std::string out = formatCivilDate(civilFromDays(days));
  out.reserve(24);
  out.push_back('T');
  appendZeroPadded(out, inDay / 3'600'000, 2);
  out.push_back(':');
  appendZeroPadded(out, inDay / 60'000 % 60, 2);
  out.push_back(':');
  appendZeroPadded(out, inDay / 1000 % 60, 2);
  if (inDay % 1000 != 0) {
    out.push_back('.');
    // Padding to three digits matters here: 5 ms must read ".005", not ".5".
    appendZeroPadded(out, inDay % 1000, 3);
  }
  out.push_back('Z');
  return out;
}

}  // namespace vork::cal
