// Fuzz harness: any bytes as what GNOME Shell's overview sends the search provider: the first two
// bytes choose today (a day from 2000 on), the rest are the terms, separated by NUL bytes; the
// whole input is also read as a result's id, and as a lunar label in a result's name
// (host/search: searchDays, searchResultDay, searchResult).
//
// Properties, on every input:
// - the days found are in order, each once, within the year from today;
// - a search with its last term cut short by a byte, or without its last term, finds every day
//   the search finds (what lets a subsearch keep to the previous results);
// - an id that names a day is the id that day is given;
// - a result's name is one line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/search/SearchQuery.h"
#include "host/search/SearchResult.h"
#include "tests/support/FuzzCheck.h"
#include "time/Civil.h"

using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "search";

bool includes(const std::vector<std::int64_t>& wider, const std::vector<std::int64_t>& narrower) {
  return std::ranges::includes(wider, narrower);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto day = vork::host::searchResultDay(text))
    check(vork::host::searchResultId(*day) == text, kHarness, "an id that is not its day's id", text);
  if (size < 2) return 0;

  const std::int64_t today = vork::cal::daysFromCivil({2000, 1, 1}) + (data[0] << 8 | data[1]);
  std::vector<std::string> terms{std::string()};
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0)
      terms.emplace_back();
    else
      terms.back().push_back(static_cast<char>(data[i]));
  }
  const auto found = vork::host::searchDays(today, terms);
  check(std::ranges::is_sorted(found) && std::ranges::adjacent_find(found) == found.end(), kHarness,
        "days out of order or found twice", text);
  check(found.empty() || (found.front() >= today && found.back() <= today + 366), kHarness,
        "a day outside the year from today", text);
  for (const std::int64_t day : found)
    check(vork::host::searchResultDay(vork::host::searchResultId(day)) == day, kHarness, "an id that names another day",
          text);

  if (!terms.back().empty()) {
    std::vector<std::string> shorter = terms;
    shorter.back().pop_back();
    // A term cut to nothing is no term; a search of none finds nothing, so only one left finds more.
    if (!shorter.back().empty() || std::ranges::any_of(shorter, [](const std::string& t) { return !t.empty(); }))
      check(includes(vork::host::searchDays(today, shorter), found), kHarness, "a shorter term found fewer days", text);
  }
  if (terms.size() > 1 &&
      std::ranges::any_of(terms.begin(), terms.end() - 1, [](const std::string& t) { return !t.empty(); }))
    check(includes(vork::host::searchDays(today, std::vector<std::string>(terms.begin(), terms.end() - 1)), found),
          kHarness, "one term fewer found fewer days", text);

  const auto result = vork::host::searchResult(today, today + data[1] % 8, text);
  check(result.name.find('\n') == std::string::npos, kHarness, "a name of more than one line", text);
  return 0;
}
