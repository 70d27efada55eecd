#include "host/days/AnswerText.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "preferences/Preferences.h"
#include "timeline/Timeline.h"
#include "widget/LunarDocument.h"
#include "widget/MonthCache.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using vork::cal::momentFromUnixMillis;
using vork::cal::unixMillis;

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

}  // namespace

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
  // A moment is a whole count of milliseconds that fits an int64: get<std::int64_t>() would cast
  // 1e300 (undefined) or 2^64 - 1 (to -1) rather than refuse them.
  for (const char* key : {"date", "reload"}) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
  }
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

}  // namespace vork::host
