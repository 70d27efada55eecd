#pragma once

#include <string>

#include "time/Moment.h"
#include "widget/LunarSource.h"

// The labels of one moment, as the widget shows them. A plain value.
struct ShiftEntry {
  vork::cal::Moment date;  // the moment the labels were computed for; the entry's start
  std::string week;        // 周四
  std::string solar;       // 3-07
  std::string lunar;       // 二月初五, or empty when no lunar label could be had
  std::string shift;       // 甲班, 丙班 or 乙班

  friend bool operator==(const ShiftEntry&, const ShiftEntry&) = default;
};

// The entry for a moment, its labels computed in the order week, solar, lunar, shift; the lunar
// label from `source`.
ShiftEntry makeShiftEntry(vork::cal::Moment now, const ShiftData::LunarSource& source);

// The entry for a moment whose lunar label is already at hand.
ShiftEntry makeShiftEntry(vork::cal::Moment now, std::string lunar);
