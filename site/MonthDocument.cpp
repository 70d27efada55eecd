/*
 * Converts between month texts and YearMonth values, and builds a month's JSON text of lunar
 * labels in memory. monthKey gives the one spelling that both the document's path and its day keys
 * start with, and parseYearMonth reads it back. No state is kept between calls.
 */
#include "site/MonthDocument.h"

#include <cstdio>
#include <cstdlib>

#include "base/Error.h"
#include "site/LunarCalendar.h"
#include "time/Civil.h"

namespace vork::site {
namespace {

bool allDigits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// Needs digits only, few enough for an int; parseYearMonth passes at most four, after allDigits.
// "2026" goes 2, 20, 202, 2026.
int toInt(std::string_view digits) {
  int n = 0;
  for (const char c : digits) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

std::optional<YearMonth> parseYearMonth(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  const std::string_view year = text.substr(0, 4);
  const std::string_view month = text.substr(5, 2);
  if (!allDigits(year) || !allDigits(month)) return std::nullopt;
  const YearMonth ym{toInt(year), toInt(month)};
  // Only the month's range is checked: "1800-05" parses, though it lies before kFirstMonth.
  if (ym.month < 1 || ym.month > 12) return std::nullopt;
  return ym;
}

std::string monthKey(YearMonth ym) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d", ym.year, ym.month);
  return text;
}

YearMonth nextMonth(YearMonth ym) {
  return ym.month == 12 ? YearMonth{ym.year + 1, 1} : YearMonth{ym.year, ym.month + 1};
}

std::string monthDocumentPath(YearMonth ym) { return "assets/v2/data/lunar/" + monthKey(ym) + ".json"; }

std::string monthDocument(YearMonth ym) {
  const std::string prefix = monthKey(ym);
  const int days = cal::daysInMonth(ym.year, ym.month);
  std::string doc = "{\n";
  for (int day = 1; day <= days; ++day) {
    const auto lunar = lunarFromCivil(cal::CivilDate{ym.year, ym.month, day});
    if (!lunar) fatal("no lunar date for " + prefix + "-" + std::to_string(day) + " (outside the lunar table)");
    char key[16];
    std::snprintf(key, sizeof key, "-%02d", day);
    // Keys and labels are plain digits, '-' and CJK characters: nothing that JSON must escape.
    doc += "  \"" + prefix + key + "\": {\"l\": \"" + lunarLabel(*lunar) + "\"}";
    // JSON allows no comma after the last entry, so the month's last day gets only a newline.
    doc += day < days ? ",\n" : "\n";
  }
  doc += "}\n";
  return doc;
}

}  // namespace vork::site
