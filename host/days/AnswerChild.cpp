#include "host/days/AnswerChild.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <nlohmann/json.hpp>

#include "base/WriteAll.h"
#include "preferences/Preferences.h"
#include "timeline/Timeline.h"
#include "widget/LunarDocument.h"
#include "widget/MonthCache.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using vork::cal::momentFromUnixMillis;
using vork::cal::unixMillis;

// An answer with a month of labels is about 2 KB.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// The labels of the entry's month, read from the month cache that the provider has just filled
// (where lunarLabelFrom keeps it): no second download.
LunarLabels monthLabels(const ShiftEntry& entry, const ShiftData::LunarSource& source) {
  LunarLabels labels;
  auto store = vork::prefs::Preferences::openSuite(source.suiteName);
  if (!store) store = vork::prefs::Preferences::standard();
  if (!store) return labels;
  const ShiftData::MonthCache cache = ShiftData::readMonthCache(*store);
  const std::string month = ShiftData::monthKey(entry.date);
  if (cache.month != month || !cache.document) return labels;
  for (int day = 1; day <= 31; ++day) {
    const std::string key = month + (day < 10 ? "-0" : "-") + std::to_string(day);
    if (std::string label = ShiftData::lunarLabelInDocument(*cache.document, key); !label.empty())
      labels.emplace(key, std::move(label));
  }
  return labels;
}

std::string answerText(const ShiftProvider& provider) {
  const auto timeline =
      vork::timeline::timelineOf(provider, vork::timeline::Context::forFamily(vork::timeline::Family::systemSmall));
  const ShiftEntry& entry = timeline.entries.front();
  const nlohmann::json j = {{"date", unixMillis(entry.date)},
                            {"week", entry.week},
                            {"solar", entry.solar},
                            {"lunar", entry.lunar},
                            {"shift", entry.shift},
                            {"reload", unixMillis(timeline.policy.after)},
                            {"month", monthLabels(entry, provider.lunarSource())}};
  return j.dump();
}

std::optional<DayAnswer> parseAnswer(const std::string& text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  try {
    return DayAnswer{.entry = ShiftEntry{.date = momentFromUnixMillis(j.at("date").get<std::int64_t>()),
                                         .week = j.at("week").get<std::string>(),
                                         .solar = j.at("solar").get<std::string>(),
                                         .lunar = j.at("lunar").get<std::string>(),
                                         .shift = j.at("shift").get<std::string>()},
                     .reload = momentFromUnixMillis(j.at("reload").get<std::int64_t>()),
                     .month = j.at("month").get<LunarLabels>()};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The child's work: the provider's answer on the loop's clock, down the pipe.
int answerInChild(const ShiftProvider& provider, std::chrono::milliseconds clockOffset, const sigset_t& mask, int out) {
  // A refresh is meant for the parent alone. `pkill -RTMIN+8 -f 'VORKWidget bar'` reaches this
  // child too (it has the bar's command line), and must not end the download the bar is waiting
  // for. SIGTERM and SIGINT still end it, as they end the parent.
  std::signal(SIGUSR1, SIG_IGN);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) std::signal(s, SIG_IGN);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  std::signal(SIGPIPE, SIG_DFL);
  const auto clock = [clockOffset] { return ShiftProvider::systemNow() + clockOffset; };
  return writeAll(out, answerText(provider.withClock(clock))) ? 0 : 1;
}

}  // namespace

std::chrono::milliseconds answerTimeLimit(const ShiftProvider& provider) {
  constexpr int kIntervals = 2;
  return kIntervals * provider.lunarSource().timeoutInterval;
}

Result<std::unique_ptr<AnswerChild>> AnswerChild::start(const ShiftProvider& provider,
                                                        std::chrono::milliseconds clockOffset, const sigset_t& mask) {
  // The parent's end must never block: it reads what has come, between its other events.
  auto child = TRY(ForkedChild::start(
      [&provider, clockOffset, &mask](int out) { return answerInChild(provider, clockOffset, mask, out); },
      PipeEnd::nonBlocking));
  return std::unique_ptr<AnswerChild>(new AnswerChild(std::move(child)));
}

AnswerChild::Read AnswerChild::readSome() {
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(child_.fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return Read::more;
    if (n <= 0) {
      ended_ = n == 0;
      return Read::done;
    }
    text_.append(buffer, static_cast<std::size_t>(n));
    if (text_.size() > kMaxAnswerBytes) {
      tooLong_ = true;
      return Read::done;
    }
  }
}

std::optional<DayAnswer> AnswerChild::finish() {
  child_.kill();
  if (!ended_ || tooLong_) return std::nullopt;
  return parseAnswer(text_);
}

}  // namespace vork::host
