#include "host/days/DayLoop.h"

#include <algorithm>

#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

using namespace std::chrono_literals;
using vork::cal::Moment;

namespace {

// Two sets of the wall clock closer than this are a storm (virtual machines after a snapshot set
// theirs many times a second): the sets that follow go unheard for a while, or every one would
// end the sleep. Both spans are measured on the steady clock: a set moves the wall clock itself.
constexpr auto kStormGap = 1s;
constexpr auto kDeafFor = 60s;

// The labels of `now`'s Shanghai day, with the lunar one when it is known.
ShiftEntry dayEntry(Moment now, const LunarLabels& known) {
  const auto found = known.find(ShiftData::isoKey(now));
  return ShiftEntry{.date = now,
                    .week = ShiftData::weekName(now),
                    .solar = ShiftData::solarDate(now),
                    .lunar = found == known.end() ? std::string() : found->second,
                    .shift = ShiftData::shiftName(now)};
}

// What an answer teaches about lunar labels: its month's replace what was known (a label is a
// function of the day, so an answer without any takes nothing away).
void learn(LunarLabels& known, const DayAnswer& answer) {
  if (!answer.month.empty()) known = answer.month;
  if (!answer.entry.lunar.empty()) known.insert_or_assign(ShiftData::isoKey(answer.entry.date), answer.entry.lunar);
}

// The answer an `answered` event brought, nothing when it brought none; the view hears why an
// answer failed, and why the download inside one did, or that all went well.
const DayAnswer* answerOf(const DayEvent& event, DayView& view) {
  if (!event.answer) return nullptr;
  if (!*event.answer) {
    view.failed(event.answer->error());
    return nullptr;
  }
  const DayAnswer& answer = **event.answer;
  if (answer.download && !*answer.download)
    view.failed(answer.download->error());
  else
    view.recovered();
  return &answer;
}

class Loop {
 public:
  Loop(DayWorld& world, DayView& view) : world_(world), view_(view) {}

  Result<> run() {
    if (!print(ShowWhen::always)) return {};
    ask();
    for (;;) {
      // While an answer is pending its reload is not known yet; midnight is always watched.
      Moment wake = widget::nextShanghaiMidnight(world_.now());
      if (!asking_) wake = std::min(wake, reload_);
      if (const auto change = view_.nextChange(world_.now())) wake = std::min(wake, *change);
      const DayEvent event = TRY(world_.sleepUntil(wake, deafUntil_));
      if (event.wake == DayWake::stop) return {};
      if (event.wake == DayWake::clockChanged) heardClockSet();
      bool fresh = false;  // an answer for the day it is now
      const DayAnswer* answer = nullptr;
      if (event.wake == DayWake::answered) {
        asking_ = false;
        answer = answerOf(event, view_);
        if (answer) {
          learn(known_, *answer);
          reload_ = answer->reload;
          fresh = widget::shanghaiDay(answer->entry.date) == widget::shanghaiDay(world_.now());
        } else {
          reload_ = world_.now() + ShiftProvider::kReloadAfter;
        }
      }

      // Whatever ended the sleep, the line must be of the day it is now: a step can go unheard in
      // a storm, and an answer can be of a day that has passed while it was being made.
      if (widget::shanghaiDay(world_.now()) != day_ || event.wake == DayWake::refresh) {
        if (!print(ShowWhen::always)) return {};
        if (!fresh) ask();
      } else if (event.wake == DayWake::answered) {
        if (!print(ShowWhen::whenChanged)) return {};
        if (answer && !fresh) ask();
      } else if (event.wake == DayWake::timer) {
        // The view's own moment of change, if it was that; a view that shows the same ignores it.
        if (!print(ShowWhen::whenChanged)) return {};
        if (!asking_ && world_.now() >= reload_) ask();
      }
    }
  }

 private:
  // Shows the day it is now, from the day labels and the lunar label when known; false when
  // nobody is there to see it any more.
  bool print(ShowWhen when) {
    const Moment now = world_.now();
    day_ = widget::shanghaiDay(now);
    return view_.show(dayEntry(now, known_), when);
  }

  void ask() {
    if (asking_) return;
    world_.ask();
    asking_ = true;
  }

  void heardClockSet() {
    const DayWorld::SteadyTime at = world_.steadyNow();
    if (lastSet_ && at - *lastSet_ < kStormGap) deafUntil_ = at + kDeafFor;
    lastSet_ = at;
  }

  DayWorld& world_;
  DayView& view_;
  LunarLabels known_;
  std::int64_t day_ = 0;  // the Shanghai day shown
  bool asking_ = false;   // an answer is pending
  Moment reload_{};       // when the provider wants to be asked again
  std::optional<DayWorld::SteadyTime> lastSet_;
  DayWorld::SteadyTime deafUntil_{};
};

}  // namespace

Result<> runDays(DayWorld& world, DayView& view) { return Loop(world, view).run(); }

Result<std::optional<ShiftEntry>> dayOnceAnswered(DayWorld& world, DayView& view) {
  world.ask();
  for (;;) {
    // Refreshes and clock sets change nothing here: the wait is for the answer only.
    const DayEvent event =
        TRY(world.sleepUntil(widget::nextShanghaiMidnight(world.now()), DayWorld::SteadyTime::max()));
    if (event.wake == DayWake::stop) return std::nullopt;
    if (event.wake != DayWake::answered) continue;
    LunarLabels known;
    if (const DayAnswer* answer = answerOf(event, view)) learn(known, *answer);
    return dayEntry(world.now(), known);
  }
}

}  // namespace vork::host
