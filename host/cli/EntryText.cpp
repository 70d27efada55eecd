#include "host/cli/EntryText.h"

#include <nlohmann/json.hpp>

#include "base/OutsideText.h"
#include "time/MomentText.h"
#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::host::text {

using nlohmann::ordered_json;

namespace {

// JSON's writer escapes the C0 controls (\u001b) but writes DEL and the C1 controls
// (U+0080..U+009F) as they are, which a terminal obeys as it does C0 ones. As escapes too, they
// never reach it, and the values read back exactly as they were.
std::string withControlsEscaped(const std::string& json) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto byte = static_cast<unsigned char>(json[i]);
    // The writer's text is UTF-8: C2 always leads a character, here one of U+0080..U+00BF.
    const bool c1 = byte == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) <= 0x9F;
    if (byte != 0x7F && !c1) {
      out += json[i];
      continue;
    }
    const unsigned point = c1 ? static_cast<unsigned char>(json[++i]) : byte;
    out += "\\u00";
    out += kHex[point >> 4];
    out += kHex[point & 15u];
  }
  return out;
}

}  // namespace

std::string json(const ShiftEntry& e) {
  const ordered_json j = {{"date", vork::cal::formatMomentUTC(e.date)},
                          {"week", e.week},
                          {"solar", e.solar},
                          {"lunar", e.lunar},
                          {"shift", e.shift}};
  // Every label comes as valid UTF-8 (the month document's reader rejects anything else); should
  // one ever not, a replaced byte is better than an exception out of a command.
  return withControlsEscaped(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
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
  return sanitized(out, TextUse::plainLine);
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
