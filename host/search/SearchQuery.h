#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a search of the desktop's overview finds among the rotation's days: a pure function of the
// Shanghai day it is asked on and the terms typed. Days are Shanghai day numbers (see
// widget/ShanghaiDay.h).
//
// Each day answers to a few words, each within its own reach of today, so that a word finds the
// days a person means by it:
//   班                 today and the two days after it
//   今天 明天 后天       that day
//   甲班 (丙班, 乙班)    the crew's next three days, today's among them
//   周三 星期三 礼拜三    the next such weekday, today if it is one (周日 also as 周天, 星期天)
//   1-05 01-05 1-5 1/5 1月5日 1月5号 2027-01-05
//                      that date within the year from today: this year's, or next year's once it
//                      has passed
// A term finds a day when it begins one of the day's words (甲 finds 甲班's days, 周 every day of
// the coming week); the terms of a search all must. Since a longer term or one more term can only
// drop days, the days a search finds include those of every search that adds to its terms.
namespace vork::host {

// The days found for `terms` on Shanghai day `today`, earliest first; none for no terms.
std::vector<std::int64_t> searchDays(std::int64_t today, std::span<const std::string> terms);

// day:2027-01-05: one id per day, the same for every search and every run.
std::string searchResultId(std::int64_t day);

// The day of an id that searchResultId gave; nothing for any other text.
std::optional<std::int64_t> searchResultDay(std::string_view id);

}  // namespace vork::host
