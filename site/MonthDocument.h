#pragma once

#include <optional>
#include <string>
#include <string_view>

// The crew site's lunar month documents: one JSON object per Gregorian month that maps every day
// key ("2026-12-16") to {"l": lunar label}.
namespace vork::site {

struct YearMonth {
  int year = 1970;
  int month = 1;  // 1..12
  friend constexpr auto operator<=>(const YearMonth&, const YearMonth&) = default;
};

// The months for which documents can be made: those the lunar table covers.
inline constexpr YearMonth kFirstMonth{1901, 1};
inline constexpr YearMonth kLastMonth{2100, 12};

// "2026-12" (four-digit year, two-digit month, nothing else); nothing for any other text.
std::optional<YearMonth> parseYearMonth(std::string_view text);

std::string monthKey(YearMonth ym);  // "2026-12"
YearMonth nextMonth(YearMonth ym);

// Where the site publishes the month's document, relative to its root:
// "assets/v2/data/lunar/2026-12.json".
std::string monthDocumentPath(YearMonth ym);

// The document's UTF-8 text, days in date order. Precondition: kFirstMonth <= ym <= kLastMonth.
std::string monthDocument(YearMonth ym);

}  // namespace vork::site
