#include "widget/ShiftEntry.h"

#include "widget/ShiftData.h"

ShiftEntry makeShiftEntry(vork::cal::Moment now) {
  // A braced initialiser evaluates in order: week, solar, lunar, shift.
  return ShiftEntry{.date = now,
                    .week = ShiftData::weekName(now),
                    .solar = ShiftData::solarDate(now),
                    .lunar = ShiftData::lunarLabel(now),
                    .shift = ShiftData::shiftName(now)};
}
