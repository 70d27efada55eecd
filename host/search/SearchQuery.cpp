#include "host/search/SearchQuery.h"

#include <algorithm>
#include <charconv>

#include "time/Civil.h"
#include "widget/Crew.h"
#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using vork::cal::CivilDate;

// How far each kind of word reaches, in days after today.
constexpr std::int64_t kShiftReach = 2;    // 班: today and the two days after it
constexpr std::int64_t kCrewReach = 8;     // a crew's three days: one day in three
constexpr std::int64_t kWeekdayReach = 6;  // the coming week, today's weekday once

// A term longer than any word, or a search of more terms than a person types, finds nothing; the
// bound keeps the work of one call small whatever a client sends.
constexpr std::size_t kLongestTerm = 64;
constexpr std::size_t kMostTerms = 32;

constexpr std::string_view kRelative[] = {"今天", "明天", "后天"};
constexpr std::string_view kWeekWords[] = {"周", "星期", "礼拜"};

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The first day that no longer falls within the year from `today`: the same date a year on (a
// 29 February's year on is 1 March, as daysFromCivil counts it).
std::int64_t yearOn(std::int64_t today) {
  const CivilDate date = vork::cal::civilFromDays(today);
  return vork::cal::daysFromCivil({date.year + 1, date.month, date.day});
}

// The words of `day`, `after` days from today, that are within their reach; its date's words
// always are, since only the year from today is searched.
std::vector<std::string> wordsOf(std::int64_t day, std::int64_t after) {
  std::vector<std::string> words;
  if (after <= kShiftReach) {
    words.emplace_back("班");
    words.emplace_back(kRelative[after]);
  }
  if (after <= kCrewReach) words.emplace_back(widget::crewText(widget::crewOn(widget::shanghaiNoon(day))));
  if (after <= kWeekdayReach) {
    // Day 0, 1970-01-01, was a Thursday; weekNames counts from Sunday.
    const auto weekday = static_cast<std::size_t>(((day + 4) % 7 + 7) % 7);
    for (const std::string_view week : kWeekWords) {
      words.push_back(std::string(week) + std::string(ShiftData::weekNames[weekday]));
      if (weekday == 0) words.push_back(std::string(week) + "天");
    }
  }
  const CivilDate date = vork::cal::civilFromDays(day);
  const std::string month = std::to_string(date.month);
  const std::string dayOfMonth = std::to_string(date.day);
  for (const char* separator : {"-", "/"}) {
    words.push_back(month + separator + twoDigits(date.day));
    words.push_back(twoDigits(date.month) + separator + twoDigits(date.day));
    words.push_back(month + separator + dayOfMonth);
  }
  words.push_back(month + "月" + dayOfMonth + "日");
  words.push_back(month + "月" + dayOfMonth + "号");  // as it is said
  words.push_back(std::to_string(date.year) + "-" + twoDigits(date.month) + "-" + twoDigits(date.day));
  return words;
}

bool finds(std::string_view term, const std::vector<std::string>& words) {
  return std::ranges::any_of(words, [term](const std::string& word) { return word.starts_with(term); });
}

}  // namespace

std::vector<std::int64_t> searchDays(std::int64_t today, std::span<const std::string> terms) {
  std::vector<std::string_view> typed;
  for (const std::string& term : terms)
    if (!term.empty()) typed.push_back(term);
  if (typed.empty() || typed.size() > kMostTerms) return {};
  if (std::ranges::any_of(typed, [](std::string_view term) { return term.size() > kLongestTerm; })) return {};

  std::vector<std::int64_t> found;
  const std::int64_t end = yearOn(today);
  for (std::int64_t day = today; day < end; ++day) {
    const std::vector<std::string> words = wordsOf(day, day - today);
    if (std::ranges::all_of(typed, [&](std::string_view term) { return finds(term, words); })) found.push_back(day);
  }
  return found;
}

std::string searchResultId(std::int64_t day) {
  const CivilDate date = vork::cal::civilFromDays(day);
  return "day:" + std::to_string(date.year) + "-" + twoDigits(date.month) + "-" + twoDigits(date.day);
}

std::optional<std::int64_t> searchResultDay(std::string_view id) {
  // day:YYYY-MM-DD exactly, as searchResultId writes it.
  constexpr std::string_view kPrefix = "day:";
  if (id.size() != kPrefix.size() + 10 || !id.starts_with(kPrefix) || id[8] != '-' || id[11] != '-')
    return std::nullopt;
  const auto number = [id](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    const char* first = id.data() + at;
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error != std::errc() || end != first + length || *first == '-' || *first == '+') return std::nullopt;
    return value;
  };
  const auto year = number(4, 4);
  const auto month = number(9, 2);
  const auto day = number(12, 2);
  if (!year || !month || !day) return std::nullopt;
  const CivilDate date{*year, *month, *day};
  if (!vork::cal::isValid(date)) return std::nullopt;
  return vork::cal::daysFromCivil(date);
}

}  // namespace vork::host
