#pragma once

#include <chrono>
#include <functional>

#include "calendar/Moment.h"
#include "timeline/Context.h"
#include "timeline/Timeline.h"
#include "widget/ShiftEntry.h"

// Answers the host's requests with the entry of the present moment. Every answer is computed
// from scratch, the lunar label included, on the calling thread; nothing is kept between them.
class ShiftProvider {
 public:
  using Entry = ShiftEntry;
  using Clock = std::function<vork::cal::Moment()>;

  // How long a timeline stands before the host asks again, counted from after its labels.
  static constexpr std::chrono::minutes kReloadAfter{30};

  // The system clock, to the millisecond.
  static vork::cal::Moment systemNow();

  // Tests pass a clock of their own; the host uses the system's.
  explicit ShiftProvider(Clock clock = systemNow);

  // The request context is not read: every family and the preview get the same entry.
  ShiftEntry placeholder(const vork::timeline::Context& context) const;
  void getSnapshot(const vork::timeline::Context& context, const std::function<void(ShiftEntry)>& completion) const;
  void getTimeline(const vork::timeline::Context& context,
                   const std::function<void(vork::timeline::Timeline<ShiftEntry>)>& completion) const;

 private:
  Clock clock_;
};

static_assert(vork::timeline::TimelineProvider<ShiftProvider>);
