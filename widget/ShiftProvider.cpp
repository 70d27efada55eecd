#include "widget/ShiftProvider.h"

#include <utility>

using vork::timeline::Context;
using vork::timeline::ReloadPolicy;
using vork::timeline::Timeline;

vork::cal::Moment ShiftProvider::systemNow() {
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

ShiftProvider::ShiftProvider(Clock clock, ShiftData::LunarSource source)
    : clock_(std::move(clock)), source_(std::move(source)) {}

ShiftProvider ShiftProvider::standingAt(vork::cal::Moment moment) const {
  return withClock([moment] { return moment; });
}

ShiftProvider ShiftProvider::offsetBy(std::chrono::milliseconds offset) const {
  return withClock([clock = clock_, offset] { return clock() + offset; });
}

ShiftEntry ShiftProvider::placeholder(const Context&) const { return makeShiftEntry(now(), source_); }

void ShiftProvider::getSnapshot(const Context&, const std::function<void(ShiftEntry)>& completion) const {
  completion(makeShiftEntry(now(), source_));
}

void ShiftProvider::getTimeline(const Context&, const std::function<void(Timeline<ShiftEntry>)>& completion) const {
  ShiftEntry entry = makeShiftEntry(now(), source_);
  // Read again after the labels: a slow lunar download moves the next request on with it, so
  // the host does not ask again at once after a long wait. Adding minutes to an absolute
  // moment cannot fail, whatever calendar the device uses.
  const vork::cal::Moment reload = now() + kReloadAfter;
  Timeline<ShiftEntry> timeline;
  timeline.entries.push_back(std::move(entry));
  timeline.policy = ReloadPolicy::afterMoment(reload);
  completion(std::move(timeline));
}
