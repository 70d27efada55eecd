/*
 * Turns entries and schedule days into text for the commands to print. An entry becomes one line
 * without a line end, which the caller adds, while schedule rows are appended to the caller's
 * string with theirs.
 */
#include "host/cli/EntryText.h"

#include <nlohmann/json.hpp>

#include "time/MomentText.h"
#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::host::text {

using nlohmann::ordered_json;

// ordered_json keeps the keys in the order written here, where nlohmann's plain json would sort
// them. An empty lunar label stays as an empty string, so readers find the same keys in each
// entry.
std::string json(const ShiftEntry& e) {
  const ordered_json j = {{"date", vork::cal::formatMomentUTC(e.date)},
                          {"week", e.week},
                          {"solar", e.solar},
                          {"lunar", e.lunar},
                          {"shift", e.shift}};
  return j.dump();
}

std::string line(const ShiftEntry& e) {
  std::string out = vork::cal::formatMomentUTC(e.date);
  out += "  ";
  out += e.week;
  out += ' ';
  out += e.solar;
  if (!e.lunar.empty()) {
    out += ' ';
    out += e.lunar;
  }
  out += ' ';
  out += e.shift;
  return out;
}

// Counting in day numbers needs no care at month ends: 2022-02-27 to 2022-03-01 gives three rows.
// When `from` is after `to`, nothing is appended.
void appendSchedule(std::string& out, const vork::cal::CivilDate& from, const vork::cal::CivilDate& to, Format format) {
  const std::int64_t first = vork::cal::daysFromCivil(from);
  const std::int64_t last = vork::cal::daysFromCivil(to);
  for (std::int64_t day = first; day <= last; ++day) {
    const auto noon = widget::shanghaiNoon(day);
    switch (format) {
      case Format::tabs:
        out += ShiftData::isoKey(noon);
        out += '\t';
        out += ShiftData::weekName(noon);
        out += '\t';
        out += ShiftData::solarDate(noon);
        out += '\t';
        out += ShiftData::shiftName(noon);
        break;
      case Format::json:
        out += ordered_json{{"day", ShiftData::isoKey(noon)},
                            {"week", ShiftData::weekName(noon)},
                            {"solar", ShiftData::solarDate(noon)},
                            {"shift", ShiftData::shiftName(noon)}}
                   .dump();
        break;
    }
    out += '\n';
  }
}

}  // namespace vork::host::text
