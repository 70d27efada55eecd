#pragma once

#include <filesystem>

#include "base/Error.h"
#include "site/MonthDocument.h"

namespace vork::site {

// Writes the month document of every month from `from` to `to` inclusive under `outDir`
// (outDir/assets/v2/data/lunar/YYYY-MM.json), creating folders as needed; each file atomically.
// The number of documents written; the first failure ends it, later months are not attempted.
// Precondition: kFirstMonth <= from <= to <= kLastMonth.
Result<int> generateMonths(YearMonth from, YearMonth to, const std::filesystem::path& outDir);

}  // namespace vork::site
