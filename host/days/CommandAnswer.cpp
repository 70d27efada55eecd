#include "host/days/CommandAnswer.h"

#include <utility>

#include "host/days/AnswerChild.h"
#include "host/status/DownloadRecord.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

// The answer of a child on `clock`, or why it gave none within the limit. Nothing when the source
// has no site: its child would only read the same cache. A child is started only for a month the
// cache lacks, so one that gave no answer is a download that failed, which it could not note
// itself: it is noted here, for `VORKWidget status`.
std::optional<Result<DayAnswer>> childAnswer(const ShiftProvider& provider, AnswerChild::Clock clock,
                                             vork::cal::Moment at) {
  if (provider.lunarSource().baseURL.empty()) return std::nullopt;
  auto child = AnswerChild::start(clock, answerTimeLimit(provider));
  Result<DayAnswer> answer = child ? (*child)->waitFor() : Result<DayAnswer>(fail(std::move(child).error()));
  if (!answer) (void)noteDownload(ShiftData::monthKey(at), Result<>(fail(answer.error())), provider.now());
  return answer;
}

// How the download went, as a child's answer tells it: the answer's own download, or why the child
// gave no answer.
std::optional<Result<>> downloadOf(const std::optional<Result<DayAnswer>>& answer) {
  if (!answer) return std::nullopt;
  if (!*answer) return Result<>(fail(answer->error()));
  return (*answer)->download;
}

}  // namespace

CommandAnswer<ShiftEntry> entryWithin(const ShiftProvider& provider, vork::cal::Moment moment) {
  const ShiftData::LunarSource& source = provider.lunarSource();
  // One look at the cache gives the label, when it is there: the store is opened once.
  if (auto label = ShiftData::cachedLunarLabel(moment, source))
    return {makeShiftEntry(moment, std::move(*label)), std::nullopt};
  auto answer = childAnswer(provider, AnswerChild::Clock::standingAt(moment), moment);
  std::optional<Result<>> download = downloadOf(answer);
  if (answer && *answer) return {std::move((*answer)->entry), std::move(download)};
  return {makeShiftEntry(moment, ShiftData::withoutSite(source)), std::move(download)};
}

CommandAnswer<vork::timeline::Timeline<ShiftEntry>> timelineWithin(const ShiftProvider& provider,
                                                                   std::chrono::milliseconds clockOffset,
                                                                   const vork::timeline::Context& context) {
  const auto clock = [&provider, clockOffset] { return provider.now() + clockOffset; };
  const ShiftData::LunarSource& source = provider.lunarSource();
  std::optional<Result<>> download;
  // The child answers on the same clock, so its reload moment is the one this process would name.
  if (!ShiftData::cachedLunarLabel(clock(), source)) {
    auto answer = childAnswer(provider, AnswerChild::Clock::runningAt(clockOffset), clock());
    download = downloadOf(answer);
    if (answer && *answer) {
      vork::timeline::Timeline<ShiftEntry> timeline;
      timeline.entries.push_back(std::move((*answer)->entry));
      timeline.policy = vork::timeline::ReloadPolicy::afterMoment((*answer)->reload);
      return {std::move(timeline), std::move(download)};
    }
  }
  // Without any site: a month that turned over since the look at the cache is not downloaded here.
  return {
      vork::timeline::timelineOf(provider.withClock(clock).withLunarSource(ShiftData::withoutSite(source)), context),
      std::move(download)};
}

}  // namespace vork::host
