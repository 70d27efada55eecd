#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "time/Civil.h"
#include "widget/ShiftData.h"

// Shanghai days as day numbers (days since 1970-01-01), for the front ends that walk through them.
namespace vork::widget {

// The Shanghai day on which a moment falls.
inline std::int64_t shanghaiDay(vork::cal::Moment m) { return ShiftData::cn().dayAt(m).dayNumber; }

// Noon of a Shanghai day: it stands for the whole day, since every label is a function of the day.
inline vork::cal::Moment shanghaiNoon(std::int64_t day) {
  using namespace std::chrono_literals;
  return ShiftData::cn().momentAt(vork::cal::civilFromDays(day), 12h);
}

// The first moment after `now` at which the Shanghai date changes (00:00 there), whatever the
// device's zone.
inline vork::cal::Moment nextShanghaiMidnight(vork::cal::Moment now) {
  using namespace std::chrono_literals;
  const auto& zone = ShiftData::cn();
  const auto tomorrow = vork::cal::civilFromDays(zone.dayAt(now).dayNumber + 1);
  // In the rare gap of a daylight-saving change the zone resolves to the nearest real moment;
  // the wake must still lie ahead.
  return std::max(zone.momentAt(tomorrow, 0ms), now + 1ms);
}

}  // namespace vork::widget
