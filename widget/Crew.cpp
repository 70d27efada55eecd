/*
 * Looks text up byte for byte in ShiftData's crew table, either to accept a command-line argument
 * or to find a crew's ASCII name.
 */
#include "widget/Crew.h"

#include <algorithm>

#include "widget/ShiftData.h"

namespace vork::widget {

Result<std::string> crewArg(std::string_view text) {
  if (std::find(ShiftData::pat.begin(), ShiftData::pat.end(), text) != ShiftData::pat.end()) return std::string(text);
  return fail(Error::usage("not a crew: '" + std::string(text) + "' (expected 甲班, 丙班 or 乙班)"));
}

std::string_view crewSlug(std::string_view shift) {
  static constexpr std::string_view kSlugs[] = {"jia", "bing", "yi"};
  // Slugs pair with pat by index, so 丙班 at index 1 gives "bing"; this checks only the lengths, so
  // reorder both lists together.
  static_assert(std::size(kSlugs) == ShiftData::pat.size());
  const auto at = std::find(ShiftData::pat.begin(), ShiftData::pat.end(), shift);
  return at == ShiftData::pat.end() ? "unknown" : kSlugs[at - ShiftData::pat.begin()];
}

}  // namespace vork::widget
