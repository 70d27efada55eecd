#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "time/Civil.h"
#include "time/Moment.h"
#include "widget/Crew.h"

// The rotation as an iCalendar file (RFC 5545) that desktop calendars import or subscribe to:
// one all-day event per Shanghai day, its summary the crew of that day.
namespace vork::host {

// The days a feed may cover: the years the crew site has lunar documents for.
inline constexpr cal::CivilDate kFeedFirstDay{1901, 1, 1};
inline constexpr cal::CivilDate kFeedLastDay{2100, 12, 31};

struct CalendarFeedRequest {
  cal::CivilDate first;  // Shanghai days, both inclusive, within kFeedFirstDay..kFeedLastDay
  cal::CivilDate last;
  std::optional<widget::Crew> crew;  // only this crew's days; all days when unset
};

// The calendar's name in the feed: "VORK 班次" for every day, "VORK 乙班" for one crew's.
std::string calendarName(std::optional<widget::Crew> crew);

// The default span of a feed around `now`: from the first day of the previous Shanghai month to the
// last day of the twelfth month after this one, cut to kFeedFirstDay..kFeedLastDay.
CalendarFeedRequest defaultFeedRange(cal::Moment now);

// Writes the calendar for `request` to `sink` in pieces of some tens of kilobytes, in order. The same
// request always gives the same bytes: the events' UIDs and DTSTAMP depend on nothing but the day.
void writeCalendarFeed(const CalendarFeedRequest& request, const std::function<void(std::string_view)>& sink);

// The whole calendar as one text.
std::string calendarFeed(const CalendarFeedRequest& request);

}  // namespace vork::host
