#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/Error.h"
#include "time/Moment.h"
#include "widget/ShiftEntry.h"

// The day loop that every long-running surface runs (the status-bar module, the tray item, the
// desktop card): it shows the day at start, then at every Shanghai midnight, at once on a refresh
// request or a wall-clock step into another day, and again whenever the provider's answer changes
// it. The provider is asked at those moments and at every reload moment it names; its answer comes
// while the loop keeps watching the clock, so no slow site holds the day back. Everything outside
// the loop (the clocks, the timer, signals, the provider) comes through a DayWorld, and what it
// shows goes to a DayView, so that tests drive it with simulated clocks.
namespace vork::host {

// What ended a sleep.
enum class DayWake {
  timer,         // the moment asked for has come
  clockChanged,  // the wall clock was set (NTP step, a manual change); the day may have moved
  refresh,       // someone asked to be shown the day afresh (a signal from a bar, the tray's menu)
  answered,      // the provider's answer came, or its time ran out
  stop,          // the user, the session or whoever shows the day ended us
};

// Lunar labels by Shanghai day ("2026-12-17" → "冬月初九").
using LunarLabels = std::map<std::string, std::string, std::less<>>;

// One answer of the provider: the entry of the moment it was asked at, when its timeline wants to
// be reloaded, the labels of that entry's month that were at hand without a download, and how the
// month's download went (see ShiftData::LunarLookup: none when the cache held the month).
struct DayAnswer {
  ShiftEntry entry;
  vork::cal::Moment reload;
  LunarLabels month;
  std::optional<Result<>> download = std::nullopt;
};

struct DayEvent {
  DayWake wake;
  // With `answered`: the provider's answer, or why there is none (its child could not start, ended
  // without a whole answer, or its time ran out). Nothing with any other wake.
  std::optional<Result<DayAnswer>> answer = std::nullopt;
};

class DayWorld {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  virtual ~DayWorld() = default;
  // The loop's clock: the wall clock, or one that started at --at and runs at real speed.
  virtual vork::cal::Moment now() = 0;
  // A clock that no set of the wall clock moves (CLOCK_MONOTONIC), to measure spans with.
  virtual SteadyTime steadyNow() = 0;
  // Starts making the provider's answer for now; a later sleep brings it as `answered`, within a
  // time limit of the world's. The loop asks only when no answer is pending.
  virtual void ask() = 0;
  // Sleeps until the loop's clock reads `wake`, an answer comes, or something else ends the sleep.
  // Sets of the wall clock end it at once, except before `deafUntil`: then they go unheard, and the
  // sleep ends at `deafUntil` as `clockChanged`, so that the day is looked at again. An error when
  // the world cannot wait any more (its poll failed): the loop ends with it.
  virtual Result<DayEvent> sleepUntil(vork::cal::Moment wake, SteadyTime deafUntil) = 0;
};

enum class ShowWhen {
  always,       // a new day, or someone asked for it
  whenChanged,  // only when it differs from what is shown
};

// What the loop keeps up to date: the bar's line, the tray's icon, texts and menu, the card.
class DayView {
 public:
  virtual ~DayView() = default;
  // Shows `today`: the labels of the Shanghai day it is now (the moment the loop looked at the
  // clock), the lunar one when known. False when nobody is there to see it any more.
  virtual bool show(const ShiftEntry& today, ShowWhen when) = 0;
  // The first moment after `now` at which what it shows changes on its own, neither at midnight
  // nor with an answer (the tray's attention at the reminder's time of day); none by default.
  virtual std::optional<vork::cal::Moment> nextChange(vork::cal::Moment /*now*/) const { return std::nullopt; }
  // Why an answer brought no lunar label: the provider's child failed, or the download inside its
  // answer did. The loop goes on as it would without the label; nothing of it is shown by default.
  virtual void failed(const vork::Error& /*reason*/) {}
  // An answer came whole, and so did its download when it made one: whatever failed before is
  // over.
  virtual void recovered() {}
};

// Runs until a stop or until the view is gone; both are a normal end. An error when the world
// can no longer wait for the day's events.
Result<> runDays(DayWorld& world, DayView& view);

// The day it is once the provider's first answer has come, or its time ran out: the day labels,
// with the lunar one when the answer brought it. Refreshes and clock sets do not end the wait.
// Nothing when a stop comes first. The view hears of a failed answer as runDays tells it, and
// is shown nothing. An error when the world can no longer wait.
Result<std::optional<ShiftEntry>> dayOnceAnswered(DayWorld& world, DayView& view);

}  // namespace vork::host
