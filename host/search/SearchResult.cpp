/*
 * Composes one overview entry from a day number: the texts come from noon of that day, which also
 * decides the crew.
 */
#include "host/search/SearchResult.h"

#include "base/OutsideText.h"
#include "host/search/SearchQuery.h"
#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::host {

SearchResult searchResult(std::int64_t today, std::int64_t day, std::string_view lunar) {
  static constexpr std::string_view kNear[] = {"今天", "明天", "后天"};
  const auto noon = widget::shanghaiNoon(day);
  std::string name = ShiftData::weekName(noon) + ' ' + ShiftData::solarDate(noon);
  // The label is the site's text; the overview shows the name as one plain line.
  if (const std::string label = sanitized(lunar, TextUse::plainLine); !label.empty()) name += ' ' + label;
  name += ' ' + ShiftData::shiftName(noon);
  // Days 0 to 2 index kNear, so 1 gives 明天; 3 gives 3天后. The check for after >= 0 keeps a negative
  // difference from indexing the array.
  const std::int64_t after = day - today;
  return {.id = searchResultId(day),
          .name = std::move(name),
          .description = after >= 0 && after < 3 ? std::string(kNear[after]) : std::to_string(after) + "天后",
          .crew = widget::crewOn(noon)};
}

}  // namespace vork::host
