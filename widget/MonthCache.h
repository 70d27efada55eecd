#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "preferences/Preferences.h"

// The month cache: the last month document downloaded, kept in the app group's preferences under
// "lunar_ym" (its month key) and "lunar_json" (its whole text).
namespace ShiftData {

inline constexpr std::string_view kCachedMonthKey = "lunar_ym";
inline constexpr std::string_view kCachedDocumentKey = "lunar_json";

struct MonthCache {
  std::optional<std::string> month;     // "2022-03", or nothing when no download ever landed
  std::optional<std::string> document;  // the text of that month's document
};

// Both entries, read in one transaction so that they belong together; neither when the store
// cannot be read.
MonthCache readMonthCache(const vork::prefs::Preferences& store);

// Replaces both entries in one transaction, the month first: no crash and no other writer can
// leave one month's key beside another month's document.
vork::Result<> writeMonthCache(vork::prefs::Preferences& store, std::string_view month, std::string_view document);

}  // namespace ShiftData
