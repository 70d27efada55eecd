#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/Error.h"
#include "time/Moment.h"
#include "widget/ShiftData.h"

// The crews of the rotation as a closed set. A crew the user has not chosen is std::nullopt, never
// a text: the texts are for what is shown, stored or typed.
namespace vork::widget {

// In the order in which they follow one another, one per day, from 甲班 on the base day.
enum class Crew { jia, bing, yi };

inline constexpr std::array<Crew, 3> kCrews{Crew::jia, Crew::bing, Crew::yi};

// Each crew's names: its text (ShiftData::pat's, which the card, the files and the command line
// use) and its ASCII slug (what CSS classes, icon names and calendar UIDs want).
struct CrewNames {
  Crew crew;
  std::string_view text;
  std::string_view slug;
};

inline constexpr std::array<CrewNames, 3> kCrewNames{{
    {Crew::jia, ShiftData::pat[0], "jia"},
    {Crew::bing, ShiftData::pat[1], "bing"},
    {Crew::yi, ShiftData::pat[2], "yi"},
}};

constexpr const CrewNames& crewNames(Crew crew) { return kCrewNames[static_cast<std::size_t>(crew)]; }

// 甲班, 丙班 or 乙班.
constexpr std::string_view crewText(Crew crew) { return crewNames(crew).text; }

// jia, bing or yi.
constexpr std::string_view crewSlug(Crew crew) { return crewNames(crew).slug; }

// The crew a day's shift text (ShiftEntry::shift) names; nothing for a text that names none.
constexpr std::optional<Crew> crewOf(std::string_view shift) {
  for (const CrewNames& names : kCrewNames)
    if (names.text == shift) return names.crew;
  return std::nullopt;
}

// The rows stand in the enum's order, so that crewNames may index the table.
static_assert([] {
  for (std::size_t i = 0; i < kCrewNames.size(); ++i)
    if (kCrewNames[i].crew != kCrews[i] || static_cast<std::size_t>(kCrews[i]) != i) return false;
  return kCrewNames.size() == ShiftData::pat.size();
}());

// The crew on duty on the Shanghai day of `m`: crewText(crewOn(m)) is ShiftData::shiftName(m).
Crew crewOn(vork::cal::Moment m);

// A crew named on the command line: one of its texts. Anything else is a usage error naming it.
Result<Crew> crewArg(std::string_view text);

}  // namespace vork::widget
