#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "site/MonthDocument.h"

namespace vork::site {

struct GenerateResult {
  int written = 0;                   // documents written
  std::optional<std::string> error;  // the first failure; later months are not attempted
};

// Writes the month document of every month from `from` to `to` inclusive under `outDir`
// (outDir/assets/v2/data/lunar/YYYY-MM.json), creating folders as needed; each file atomically.
// Precondition: kFirstMonth <= from <= to <= kLastMonth.
GenerateResult generateMonths(YearMonth from, YearMonth to, const std::filesystem::path& outDir);

}  // namespace vork::site
