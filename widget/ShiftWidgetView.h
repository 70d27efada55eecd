#pragma once

#include "cardview/View.h"
#include "widget/ShiftEntry.h"

// The card of one entry: weekday and date side by side, the lunar label when there is one, and
// the crew in large bold type, gold and grey on a dark ground, whatever the desktop's theme.
struct ShiftWidgetView {
  ShiftEntry entry;                          // its date is never shown
  vork::Color gold{1.0, 0.835, 0.29, 1.0};   // #FFD54A: weekday and crew
  vork::Color sub{0.6, 0.63, 0.72, 1.0};     // #99A1B8: date and lunar label
  vork::Color bg{0.086, 0.094, 0.165, 1.0};  // #16182A: the whole card

  // The colours are the card's own and cannot be passed in.
  explicit ShiftWidgetView(ShiftEntry e);

  vork::cardview::View body() const;

  static constexpr double kInset = 14;
  static constexpr double kLineGap = 4;
  static constexpr double kRowGap = 8;
};
