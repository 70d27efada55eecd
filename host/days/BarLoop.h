#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "host/bar/BarLine.h"
#include "time/Moment.h"
#include "widget/ShiftEntry.h"

// The loop of the long-running helpers (the status-bar module, the tray item): it shows the day at
// start, then at every Shanghai midnight, at once on a refresh request or a wall-clock step into
// another day, and again whenever the provider's answer changes it. The provider is asked at those
// moments and at every reload moment it names; its answer comes while the loop keeps watching the
// clock, so no slow site holds the day back. Everything outside the loop (the clocks, the timer,
// signals, the provider) comes through a DayWorld, and what it shows goes to a DayView, so that
// tests drive it with simulated clocks.
namespace vork::host {

// What ended a sleep.
enum class BarWake {
  timer,         // the moment asked for has come
  clockChanged,  // the wall clock was set (NTP step, a manual change); the day may have moved
  refresh,       // someone asked for a fresh line (a signal from the bar)
  answered,      // the provider's answer came, or its time ran out
  stop,          // the bar or the user ended us
};

// Lunar labels by Shanghai day ("2026-12-17" → "冬月初九").
using LunarLabels = std::map<std::string, std::string, std::less<>>;

// One answer of the provider: the entry of the moment it was asked at, when its timeline wants to
// be reloaded, and the labels of that entry's month that were at hand without a download.
struct BarAnswer {
  ShiftEntry entry;
  vork::cal::Moment reload;
  LunarLabels month;
};

struct BarEvent {
  BarWake wake;
  // With `answered`: nothing when the provider failed or did not answer in time.
  std::optional<BarAnswer> answer = std::nullopt;
};

class DayWorld {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  virtual ~DayWorld() = default;
  // The bar's clock: the wall clock, or one that started at --at and runs at real speed.
  virtual vork::cal::Moment now() = 0;
  // A clock that no set of the wall clock moves (CLOCK_MONOTONIC), to measure spans with.
  virtual SteadyTime steadyNow() = 0;
  // Starts making the provider's answer for now; a later sleep brings it as `answered`, within a
  // time limit of the world's. The loop asks only when no answer is pending.
  virtual void ask() = 0;
  // Sleeps until the bar's clock reads `wake`, an answer comes, or something else ends the sleep.
  // Sets of the wall clock end it at once, except before `deafUntil`: then they go unheard, and the
  // sleep ends at `deafUntil` as `clockChanged`, so that the day is looked at again.
  virtual BarEvent sleepUntil(vork::cal::Moment wake, SteadyTime deafUntil) = 0;
};

// The status-bar module's world: a DayWorld whose view is a line on its output.
class BarWorld : public DayWorld {
 public:
  // Writes one line and flushes it; false when the reader has gone.
  virtual bool write(const std::string& line) = 0;
};

enum class ShowWhen {
  always,       // a new day, or someone asked for it
  whenChanged,  // only when it differs from what is shown
};

// What the loop keeps up to date: the bar's line, the tray's icon, texts and menu.
class DayView {
 public:
  virtual ~DayView() = default;
  // Shows `today`: the labels of the Shanghai day it is now (the moment the loop looked at the
  // clock), the lunar one when known. False when nobody is there to see it any more.
  virtual bool show(const ShiftEntry& today, ShowWhen when) = 0;
  // The first moment after `now` at which what it shows changes on its own, neither at midnight
  // nor with an answer (the tray's attention at the reminder's time of day); none by default.
  virtual std::optional<vork::cal::Moment> nextChange(vork::cal::Moment /*now*/) const { return std::nullopt; }
};

// The first moment after `now` at which the Shanghai date changes (00:00 there), whatever the
// device's zone.
vork::cal::Moment nextShanghaiMidnight(vork::cal::Moment now);

// Runs until a stop or until the view is gone; both are a normal end.
void runDays(DayWorld& world, DayView& view);

// runDays with a line on the world's output as the view. With a `crew`, the lines mark that
// crew's days (see barLine).
void runBar(BarWorld& world, BarFormat format, std::string_view crew = {});

// One line for `--once`: the provider's answer, or the day labels alone when it has none within
// the world's time limit. Nothing when a stop comes first.
void printOnce(BarWorld& world, BarFormat format, std::string_view crew = {});

}  // namespace vork::host
