#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "time/Civil.h"
#include "time/Moment.h"

namespace vork::cal {

// The civil day on which a moment falls in some zone.
struct ZonedDay {
  CivilDate date;
  Weekday weekday = Weekday::thursday;
  std::int64_t dayNumber = 0;  // days since 1970-01-01 of `date`
};

// An IANA time zone with its full history (daylight saving and all), backed by ICU's own tz data.
// Immutable once built; safe to share between threads.
class TimeZone {
 public:
  // The zone with this IANA identifier (case-sensitive). An identifier the tz data does not know
  // is a broken precondition: the process stops with a message that names it.
  static TimeZone named(std::string_view ianaId);

  const std::string& id() const;

  // Offset from UTC in force at the moment, daylight saving included.
  std::chrono::milliseconds offsetAt(Moment m) const;

  // Year, month, day and weekday of the wall-clock date at the moment.
  ZonedDay dayAt(Moment m) const;

  // The moment at which the wall clock of the zone reads `timeOfDay` on `date`. In a gap or an
  // overlap of the wall clock, one of the nearest candidates.
  Moment momentAt(const CivilDate& date, std::chrono::milliseconds timeOfDay) const;

 private:
  struct Impl;
  explicit TimeZone(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

}  // namespace vork::cal
