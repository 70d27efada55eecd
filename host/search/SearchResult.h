#pragma once

#include <cstdint>
#include <string>

#include "widget/Crew.h"

// What the overview shows of a day found: a pure function of the day, today and the day's lunar
// label (as the caller has it: from the widget's month cache, never a download).
namespace vork::host {

struct SearchResult {
  std::string id;           // day:2027-01-05 (see searchResultId)
  std::string name;         // 周二 1-05 冬月廿八 甲班, the lunar label left out when there is none
  std::string description;  // 今天, 明天, 后天, or 3天后
  widget::Crew crew;        // whose icon it shows

  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// The result for Shanghai day `day`, found on day `today` (no later than `day`), with `lunar` as the
// day's lunar label (empty when not known); the label is made one line without control characters.
SearchResult searchResult(std::int64_t today, std::int64_t day, std::string_view lunar);

}  // namespace vork::host
