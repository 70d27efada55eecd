/*
 * Derives all of an entry's labels from one moment, so they agree on the Shanghai day even when
 * the lunar lookup is slow.
 */
#include "widget/ShiftEntry.h"

#include <utility>

#include "widget/ShiftData.h"

ShiftEntry makeShiftEntry(vork::cal::Moment now, const ShiftData::LunarSource& source) {
  // A braced initialiser evaluates in order: week, solar, lunar, shift.
  return ShiftEntry{.date = now,
                    .week = ShiftData::weekName(now),
                    .solar = ShiftData::solarDate(now),
                    .lunar = ShiftData::lunarLabelFrom(now, source),
                    .shift = ShiftData::shiftName(now)};
}

// Needs no source, so nothing is downloaded; `lunar` must belong to the Shanghai day of `now`,
// which is not checked here.
ShiftEntry makeShiftEntry(vork::cal::Moment now, std::string lunar) {
  return ShiftEntry{.date = now,
                    .week = ShiftData::weekName(now),
                    .solar = ShiftData::solarDate(now),
                    .lunar = std::move(lunar),
                    .shift = ShiftData::shiftName(now)};
}
