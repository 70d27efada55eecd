#include "host/days/BarLoop.h"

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
void learn(LunarLabels& known, const BarAnswer& answer) {
  if (!answer.month.empty()) known = answer.month;
  if (!answer.entry.lunar.empty()) known.insert_or_assign(ShiftData::isoKey(answer.entry.date), answer.entry.lunar);
}

// The bar's view: the day's line, written when it differs from the last one (or always).
class BarView final : public DayView {
 public:
  BarView(BarWorld& world, BarFormat format, std::string_view crew) : world_(world), format_(format), crew_(crew) {}

  bool show(const ShiftEntry& today, ShowWhen when) override {
    std::string line = barLine(today, daysAfter(today.date, 7), format_, crew_);
    if (when == ShowWhen::whenChanged && line == shown_) return true;
    shown_ = std::move(line);
    return world_.write(shown_);
  }

 private:
  BarWorld& world_;
  BarFormat format_;
  std::string_view crew_;
  std::string shown_;  // the line shown last
};

class Loop {
 public:
  Loop(DayWorld& world, DayView& view) : world_(world), view_(view) {}

  void run() {
    if (!print(ShowWhen::always)) return;
    ask();
    for (;;) {
      // While an answer is pending its reload is not known yet; midnight is always watched.
      Moment wake = nextShanghaiMidnight(world_.now());
      if (!asking_) wake = std::min(wake, reload_);
      if (const auto change = view_.nextChange(world_.now())) wake = std::min(wake, *change);
      const BarEvent event = world_.sleepUntil(wake, deafUntil_);
      if (event.wake == BarWake::stop) return;
      if (event.wake == BarWake::clockChanged) heardClockSet();
      bool fresh = false;  // an answer for the day it is now
      if (event.wake == BarWake::answered) {
        asking_ = false;
        if (event.answer) {
          learn(known_, *event.answer);
          reload_ = event.answer->reload;
          fresh = widget::shanghaiDay(event.answer->entry.date) == widget::shanghaiDay(world_.now());
        } else {
          reload_ = world_.now() + ShiftProvider::kReloadAfter;
        }
      }

      // Whatever ended the sleep, the line must be of the day it is now: a step can go unheard in
      // a storm, and an answer can be of a day that has passed while it was being made.
      if (widget::shanghaiDay(world_.now()) != day_ || event.wake == BarWake::refresh) {
        if (!print(ShowWhen::always)) return;
        if (!fresh) ask();
      } else if (event.wake == BarWake::answered) {
        if (!print(ShowWhen::whenChanged)) return;
        if (event.answer && !fresh) ask();
      } else if (event.wake == BarWake::timer) {
        // The view's own moment of change, if it was that; a view that shows the same ignores it.
        if (!print(ShowWhen::whenChanged)) return;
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

Moment nextShanghaiMidnight(Moment now) {
  const auto& zone = ShiftData::cn();
  const auto tomorrow = vork::cal::civilFromDays(zone.dayAt(now).dayNumber + 1);
  // In the rare gap of a daylight-saving change the zone resolves to the nearest real moment;
  // the wake must still lie ahead.
  return std::max(zone.momentAt(tomorrow, 0ms), now + 1ms);
}

void runDays(DayWorld& world, DayView& view) { Loop(world, view).run(); }

void runBar(BarWorld& world, BarFormat format, std::string_view crew) {
  BarView view(world, format, crew);
  runDays(world, view);
}

void printOnce(BarWorld& world, BarFormat format, std::string_view crew) {
  world.ask();
  for (;;) {
    // Refreshes and clock sets change nothing here: the one line waits for the answer only.
    const BarEvent event = world.sleepUntil(nextShanghaiMidnight(world.now()), DayWorld::SteadyTime::max());
    if (event.wake == BarWake::stop) return;
    if (event.wake != BarWake::answered) continue;
    LunarLabels known;
    if (event.answer) learn(known, *event.answer);
    const Moment now = world.now();
    world.write(barLine(dayEntry(now, known), daysAfter(now, 7), format, crew));
    return;
  }
}

}  // namespace vork::host
