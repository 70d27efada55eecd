#pragma once

#include <string>

#include "time/Civil.h"
#include "widget/ShiftEntry.h"

// How the command line writes entries and schedule rows.
namespace vork::host::text {

// {"date":"2022-03-06T16:00:00Z","week":"周一","solar":"3-07","lunar":"","shift":"乙班"}: a machine's
// format, whose values are the labels exactly; every control character in them is written as an
// escape (\u001b, \u007f, \u009b), never as itself.
std::string json(const ShiftEntry& e);

// 2022-03-06T16:00:00Z  周一 3-07 二月初五 乙班   (the lunar label left out when empty): one line
// without control characters (TextUse::plainLine).
std::string line(const ShiftEntry& e);

// Appends one row per Shanghai day from `from` to `to` inclusive, each ending in '\n':
//   2022-03-07<TAB>周一<TAB>3-07<TAB>乙班
// or, as JSON, {"day":"2022-03-07","week":"周一","solar":"3-07","shift":"乙班"}.
enum class Format { tabs, json };
void appendSchedule(std::string& out, const vork::cal::CivilDate& from, const vork::cal::CivilDate& to, Format format);

}  // namespace vork::host::text
