#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftProvider.h"

namespace vork::host {

// `VORKWidget calendar [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--crew 甲班|丙班|乙班] [--output FILE.ics]`:
// the rotation as an iCalendar file, on stdout or replacing FILE.ics. The default span is read
// from `now` (see defaultFeedRange).
Result<> calendarCommand(std::span<const std::string_view> args,
                         const ShiftProvider::Clock& now = ShiftProvider::systemNow);

}  // namespace vork::host
