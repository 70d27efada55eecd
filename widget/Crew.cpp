/*
 * Finds a crew from a day count's remainder, or from exactly matching text.
 */
#include "widget/Crew.h"

#include <string>

namespace vork::widget {

// Day count -1 leaves remainder -1; adding 3 gives index 2, yi.
Crew crewOn(vork::cal::Moment m) {
  std::int64_t index = ShiftData::dayCount(m) % 3;
  if (index < 0) index += 3;
  return kCrews[static_cast<std::size_t>(index)];
}

Result<Crew> crewArg(std::string_view text) {
  if (const auto crew = crewOf(text)) return *crew;
  return fail(Error::usage("not a crew: '" + std::string(text) + "' (expected 甲班, 丙班 or 乙班)"));
}

}  // namespace vork::widget
