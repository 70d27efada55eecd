#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "time/Moment.h"
#include "timeline/Context.h"
#include "timeline/Timeline.h"
#include "widget/LunarSource.h"
#include "widget/ShiftEntry.h"

// Answers the host's requests with the entry of the present moment. Every answer is computed
// from scratch, the lunar label included, on the calling thread; nothing is kept between them.
class ShiftProvider {
 public:
  using Entry = ShiftEntry;
  using Clock = std::function<vork::cal::Moment()>;

  // How long a timeline stands before the host asks again, counted from after its labels.
  static constexpr std::chrono::minutes kReloadAfter{30};

  // The system clock, to the millisecond: the provider's clock unless it is given another.
  static vork::cal::Moment systemNow();

  // The host uses the system's clock and the widget's own lunar source; tests pass their own.
  explicit ShiftProvider(Clock clock = systemNow, ShiftData::LunarSource source = ShiftData::widgetLunarSource());

  // The present moment on the provider's clock. Everything that asks what time it is (the day
  // loop's world, the commands, the live card) reads it here, so that a clock given to the
  // provider moves them all.
  vork::cal::Moment now() const { return clock_(); }

  // The same provider on another clock.
  ShiftProvider withClock(Clock clock) const { return ShiftProvider(std::move(clock), source_); }
  // On a clock that stands at `moment`: a moment given on the command line (--at).
  ShiftProvider standingAt(vork::cal::Moment moment) const;
  // On this provider's clock moved on by `offset`, running at its pace: a surface started --at a
  // moment, or an answer child on its surface's clock.
  ShiftProvider offsetBy(std::chrono::milliseconds offset) const;
  // The same provider with another lunar source.
  ShiftProvider withLunarSource(ShiftData::LunarSource source) const {
    return ShiftProvider(clock_, std::move(source));
  }
  const ShiftData::LunarSource& lunarSource() const { return source_; }

  // The request context is not read: every family and the preview get the same entry.
  ShiftEntry placeholder(const vork::timeline::Context& context) const;
  void getSnapshot(const vork::timeline::Context& context, const std::function<void(ShiftEntry)>& completion) const;
  void getTimeline(const vork::timeline::Context& context,
                   const std::function<void(vork::timeline::Timeline<ShiftEntry>)>& completion) const;

 private:
  Clock clock_;
  ShiftData::LunarSource source_;
};

static_assert(vork::timeline::TimelineProvider<ShiftProvider>);
