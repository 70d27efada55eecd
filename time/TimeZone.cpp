/*
 * Converts between UTC moments and a zone's wall clock by asking ICU for the offset. Copies of a
 * TimeZone share one Impl, and the day and moment lookups both go through offsetAt, where an ICU
 * failure ends the process.
 */
#include "time/TimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "base/Error.h"

namespace vork::cal {

struct TimeZone::Impl {
  std::unique_ptr<const icu::TimeZone> zone;
  std::string id;
};

namespace {

[[noreturn]] void stopUnknownZone(std::string_view id) {
  fatal("time zone \"" + std::string(id) + "\" is not in the time-zone data");
}

}  // namespace

TimeZone::TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

TimeZone TimeZone::named(std::string_view ianaId) {
  const auto uid = icu::UnicodeString::fromUTF8(icu::StringPiece(ianaId.data(), static_cast<int32_t>(ianaId.size())));
  std::unique_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(uid));
  // ICU answers an unknown identifier with its "Etc/Unknown" zone instead of failing.
  icu::UnicodeString resolved;
  if (!zone || *zone == icu::TimeZone::getUnknown() || zone->getID(resolved) == UNICODE_STRING_SIMPLE("Etc/Unknown"))
    stopUnknownZone(ianaId);
  auto impl = std::make_shared<Impl>();
  impl->zone = std::move(zone);
  // Keeps the caller's spelling, not an ID read back from ICU.
  impl->id = std::string(ianaId);
  return TimeZone(std::move(impl));
}

const std::string& TimeZone::id() const { return impl_->id; }

std::chrono::milliseconds TimeZone::offsetAt(Moment m) const {
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The false says that the date is UTC, not local time. ICU returns the standard offset and the
  // daylight saving apart, so they are added below.
  impl_->zone->getOffset(static_cast<UDate>(unixMillis(m)), false, raw, dst, status);
  if (U_FAILURE(status)) fatal("ICU gave no UTC offset for zone " + impl_->id + ": " + u_errorName(status));
  return std::chrono::milliseconds{std::int64_t{raw} + dst};
}

ZonedDay TimeZone::dayAt(Moment m) const {
  const std::int64_t local = unixMillis(m) + offsetAt(m).count();
  const std::int64_t days = floorDiv(local, kMillisPerDay);
  return ZonedDay{civilFromDays(days), weekdayFromDays(days), days};
}

Moment TimeZone::momentAt(const CivilDate& date, std::chrono::milliseconds timeOfDay) const {
  const std::int64_t local = daysFromCivil(date) * kMillisPerDay + timeOfDay.count();
  // Two rounds settle every zone whose offset does not change twice within a few hours.
  Moment guess = momentFromUnixMillis(local - offsetAt(momentFromUnixMillis(local)).count());
  // The first guess may use the offset from the wrong side of a change. For 03:30 in New York on
  // 2022-03-13, the offset at 03:30Z is still -5 h, giving 08:30Z; there it is -4 h, which gives
  // 07:30Z.
  guess = momentFromUnixMillis(local - offsetAt(guess).count());
  return guess;
}

}  // namespace vork::cal
