#pragma once

#include <span>
#include <string_view>

#include "base/Error.h"

#include "widget/ShiftWidget.h"

namespace vork::host {

// `VORKWidget calendar [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--crew 甲班|丙班|乙班] [--output FILE.ics]`:
// the rotation as an iCalendar file, on stdout or replacing FILE.ics. The default span is read
// from the provider's clock (see defaultFeedRange). `calendar subscribe [--crew CREW]`,
// `unsubscribe`, `status` and `refresh`: the rotation as a calendar of evolution-data-server, in
// VORKWidgetCalendar, which this program becomes (see host/calendar/subscribe).
Result<> calendarCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args);

}  // namespace vork::host
