#include "host/days/CommandAnswer.h"

#include "host/days/AnswerChild.h"

namespace vork::host {
namespace {

// The answer of a child on `clock`, or nothing when it gave none within the limit. A source
// without a site has nothing to download: its child would only read the same cache.
std::optional<DayAnswer> childAnswer(const ShiftProvider& provider, AnswerChild::Clock clock) {
  if (provider.lunarSource().baseURL.empty()) return std::nullopt;
  auto child = AnswerChild::start(clock);
  if (!child) return std::nullopt;
  return (*child)->waitFor(answerTimeLimit(provider));
}

}  // namespace

ShiftEntry entryWithin(const ShiftProvider& provider, vork::cal::Moment moment) {
  const ShiftData::LunarSource& source = provider.lunarSource();
  // One look at the cache gives the label, when it is there: the store is opened once.
  if (auto label = ShiftData::cachedLunarLabel(moment, source)) return makeShiftEntry(moment, std::move(*label));
  if (auto answer = childAnswer(provider, AnswerChild::Clock::standingAt(moment))) return std::move(answer->entry);
  return makeShiftEntry(moment, ShiftData::withoutSite(source));
}

vork::timeline::Timeline<ShiftEntry> timelineWithin(const ShiftProvider& provider,
                                                    std::chrono::milliseconds clockOffset,
                                                    const vork::timeline::Context& context) {
  const auto clock = [&provider, clockOffset] { return provider.now() + clockOffset; };
  const ShiftData::LunarSource& source = provider.lunarSource();
  // The child answers on the same clock, so its reload moment is the one this process would name.
  if (!ShiftData::cachedLunarLabel(clock(), source))
    if (auto answer = childAnswer(provider, AnswerChild::Clock::runningAt(clockOffset))) {
      vork::timeline::Timeline<ShiftEntry> timeline;
      timeline.entries.push_back(std::move(answer->entry));
      timeline.policy = vork::timeline::ReloadPolicy::afterMoment(answer->reload);
      return timeline;
    }
  // Without any site: a month that turned over since the look at the cache is not downloaded here.
  return vork::timeline::timelineOf(provider.withClock(clock).withLunarSource(ShiftData::withoutSite(source)), context);
}

}  // namespace vork::host
