#include "host/days/AnswerText.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "preferences/Preferences.h"
#include "widget/LunarDocument.h"
#include "widget/MonthCache.h"
#include "widget/ShiftData.h"
#include "widget/ShiftEntry.h"

namespace vork::host {
namespace {

using vork::cal::Moment;
using vork::cal::momentFromUnixMillis;
using vork::cal::unixMillis;

// The labels of the entry's month, read from the month cache that the lookup has just filled
// (where lookUpLunarLabel keeps it): no second download.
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

// How the month's download went: {"outcome": "none"} when the cache held the month, "kept" when it
// was downloaded and kept, "failed" with the error's what and why otherwise.
nlohmann::json downloadJson(const std::optional<Result<>>& download) {
  if (!download) return {{"outcome", "none"}};
  if (*download) return {{"outcome", "kept"}};
  return {{"outcome", "failed"}, {"what", download->error().what}, {"why", download->error().why}};
}

Result<std::optional<Result<>>> downloadOf(const nlohmann::json& j) {
  const Error garbled = Error::failure("cannot read the answer child's answer", "its download is not one");
  if (!j.is_object() || !j.contains("outcome") || !j.at("outcome").is_string()) return fail(garbled);
  const std::string outcome = j.at("outcome").get<std::string>();
  if (outcome == "none") return std::optional<Result<>>();
  if (outcome == "kept") return std::optional<Result<>>(Result<>());
  if (outcome != "failed") return fail(garbled);
  for (const char* key : {"what", "why"})
    if (!j.contains(key) || !j.at(key).is_string()) return fail(garbled);
  return std::optional<Result<>>(fail(Error::failure(j.at("what").get<std::string>(), j.at("why").get<std::string>())));
}

nlohmann::json answerJson(const ShiftEntry& entry, Moment reload, const LunarLabels& month,
                          const std::optional<Result<>>& download) {
  return {{"date", unixMillis(entry.date)},
          {"week", entry.week},
          {"solar", entry.solar},
          {"lunar", entry.lunar},
          {"shift", entry.shift},
          {"reload", unixMillis(reload)},
          {"month", month},
          {"download", downloadJson(download)}};
}

}  // namespace

DayAnswer makeAnswer(const ShiftProvider& provider) {
  const ShiftData::LunarSource& source = provider.lunarSource();
  const Moment now = provider.now();
  ShiftData::LunarLookup lookup = ShiftData::lookUpLunarLabel(now, source);
  DayAnswer answer{.entry = makeShiftEntry(now, std::move(lookup.label))};
  // Read again after the labels, as the provider's timeline is: a slow download moves the next
  // request on with it, so the parent does not ask again at once after a long wait.
  answer.reload = provider.now() + ShiftProvider::kReloadAfter;
  answer.month = monthLabels(answer.entry, source);
  answer.download = std::move(lookup.download);
  return answer;
}

std::string answerText(const ShiftProvider& provider) { return answerTextOf(makeAnswer(provider)); }

std::string answerTextOf(const DayAnswer& answer) {
  return answerJson(answer.entry, answer.reload, answer.month, answer.download).dump();
}

Result<DayAnswer> parseAnswer(const std::string& text) {
  const std::string what = "cannot read the answer child's answer";
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return fail(Error::failure(what, "it is not JSON"));
  if (!j.is_object()) return fail(Error::failure(what, "it is not a JSON object"));
  // A moment is a whole count of milliseconds that fits an int64: get<std::int64_t>() would cast
  // 1e300 (undefined) or 2^64 - 1 (to -1) rather than refuse them.
  for (const char* key : {"date", "reload"}) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer() ||
        (it->is_number_unsigned() &&
         it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
      return fail(Error::failure(what, std::string("its ") + key + " is not a whole count of milliseconds"));
  }
  if (!j.contains("download")) return fail(Error::failure(what, "it has no download"));
  auto download = TRY(downloadOf(j.at("download")));
  try {
    return DayAnswer{.entry = ShiftEntry{.date = momentFromUnixMillis(j.at("date").get<std::int64_t>()),
                                         .week = j.at("week").get<std::string>(),
                                         .solar = j.at("solar").get<std::string>(),
                                         .lunar = j.at("lunar").get<std::string>(),
                                         .shift = j.at("shift").get<std::string>()},
                     .reload = momentFromUnixMillis(j.at("reload").get<std::int64_t>()),
                     .month = j.at("month").get<LunarLabels>(),
                     .download = std::move(download)};
  } catch (const nlohmann::json::exception& e) {
    // nlohmann's text names the member and the type it found: "[json.exception.out_of_range.403]
    // key 'week' not found".
    return fail(Error::failure(what, e.what()));
  }
}

}  // namespace vork::host
