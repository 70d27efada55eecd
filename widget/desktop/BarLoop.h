#pragma once

#include <optional>
#include <string>

#include "calendar/Moment.h"
#include "widget/ShiftEntry.h"
#include "widget/desktop/BarLine.h"

// The status-bar module's loop: a line at start, then one at every Shanghai midnight and at every
// reload moment the provider names, at once on a refresh request or a wall-clock step, and no
// wake-up in between. Everything outside the loop (the clock, the timer, signals, the provider,
// the output) comes through BarWorld, so that tests drive it with a simulated clock.
namespace vork::widget {

// What ended a sleep.
enum class BarWake {
  timer,         // the moment asked for has come
  clockChanged,  // the wall clock was set (NTP step, a manual change); the day may have moved
  refresh,       // someone asked for a fresh line (a signal from the bar)
  stop,          // the bar or the user ended us
};

// One answer of the provider: the entry and when its timeline wants to be reloaded.
struct BarUpdate {
  ShiftEntry entry;
  vork::cal::Moment reload;
};

class BarWorld {
 public:
  virtual ~BarWorld() = default;
  // The bar's clock: the wall clock, or one that started at --at and runs at real speed.
  virtual vork::cal::Moment now() = 0;
  // The provider's timeline for now; nothing when a stop came while it was being made.
  virtual std::optional<BarUpdate> update() = 0;
  // Writes one line and flushes it; false when the reader has gone.
  virtual bool write(const std::string& line) = 0;
  // Sleeps until the bar's clock reads `wake`, or until something else ends the sleep.
  virtual BarWake sleepUntil(vork::cal::Moment wake) = 0;
};

// The first moment after `now` at which the Shanghai date changes (00:00 there), whatever the
// device's zone.
vork::cal::Moment nextShanghaiMidnight(vork::cal::Moment now);

// Runs until a stop or until the output is gone; both are a normal end. With a `crew`, the lines
// mark that crew's days (see barLine).
void runBar(BarWorld& world, BarFormat format, std::string_view crew = {});

}  // namespace vork::widget
