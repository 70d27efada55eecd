#include "host/calendar/CalendarFeed.h"

#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/Error.h"
#include "time/MomentText.h"
#include "widget/Crew.h"
#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using cal::CivilDate;

struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The `_r` serialisers hand over a buffer from libical's allocator.
struct BufferDeleter {
  void operator()(char* p) const { icalmemory_free_buffer(p); }
};
using Buffer = std::unique_ptr<char, BufferDeleter>;

// A handle libical could not make means it ran out of memory: nothing sensible is left to do.
template <class T>
T* made(T* p, const char* what) {
  if (!p) fatal(std::string("libical could not make ") + what);
  return p;
}

std::string serialized(icalcomponent* c) {
  const Buffer text(made(icalcomponent_as_ical_string_r(c), "a calendar text"));
  return std::string(text.get());
}

// Filled in on the null date rather than by icaltime_from_day_of_year, which gets days that roll
// into the next year wrong.
icaltimetype dateValue(const CivilDate& d) {
  icaltimetype t = icaltime_null_date();
  t.year = static_cast<int>(d.year);
  t.month = d.month;
  t.day = d.day;
  return t;
}

// Every event carries this DTSTAMP: a stamp of the writing time would make each run's file differ,
// and a calendar that subscribes would see every event as changed each day.
icaltimetype fixedStamp() {
  icaltimetype t = icaltime_null_time();
  t.year = 2022;
  t.month = 1;
  t.day = 1;
  t.zone = icaltimezone_get_utc_timezone();
  return t;
}

icalproperty* xProperty(const char* name, const char* value) {
  icalproperty* p = made(icalproperty_new_x(value), name);
  icalproperty_set_x_name(p, name);
  return p;
}

// The calendar without its events, split around where the events go.
struct Shell {
  std::string head;
  std::string tail;
};

Shell calendarShell(std::optional<widget::Crew> crew) {
  const Component calendar(made(icalcomponent_new_vcalendar(), "VCALENDAR"));
  icalcomponent* c = calendar.get();
  const std::string name = calendarName(crew);
  icalcomponent_add_property(c, icalproperty_new_prodid("-//vork.mirtal//VORKWidget//ZH"));
  icalcomponent_add_property(c, icalproperty_new_version("2.0"));
  icalcomponent_add_property(c, icalproperty_new_method(ICAL_METHOD_PUBLISH));
  icalcomponent_add_property(c, icalproperty_new_name(name.c_str()));
  icalcomponent_add_property(c, xProperty("X-WR-CALNAME", name.c_str()));
  icalcomponent_add_property(c, xProperty("X-WR-TIMEZONE", "Asia/Shanghai"));
  // Subscribers ask again once a day: the feed only changes when its default span moves on.
  icalproperty* refresh = icalproperty_new_refreshinterval(icaldurationtype_from_string("P1D"));
  icalproperty_add_parameter(refresh, icalparameter_new_value(ICAL_VALUE_DURATION));
  icalcomponent_add_property(c, refresh);
  icalcomponent_add_property(c, xProperty("X-PUBLISHED-TTL", "P1D"));

  const std::string text = serialized(c);
  constexpr std::string_view kEnd = "END:VCALENDAR\r\n";
  const std::size_t end = text.rfind(kEnd);
  if (end == std::string::npos || end + kEnd.size() != text.size())
    fatal("libical wrote a calendar that does not end in END:VCALENDAR");
  return {text.substr(0, end), text.substr(end)};
}

// "20261217-yi@vork.mirtal": the same for the same day and crew in every file, so that a second
// import or a subscription's refresh replaces the event instead of adding a copy.
std::string eventUid(const CivilDate& day, widget::Crew crew) {
  std::string uid;
  cal::appendZeroPadded(uid, day.year, 4);
  cal::appendZeroPadded(uid, day.month, 2);
  cal::appendZeroPadded(uid, day.day, 2);
  uid += '-';
  uid += widget::crewSlug(crew);
  uid += "@vork.mirtal";
  return uid;
}

void appendEvent(std::string& out, std::int64_t dayNumber, std::optional<widget::Crew> onlyCrew) {
  const CivilDate day = cal::civilFromDays(dayNumber);
  const cal::Moment noon = widget::shanghaiNoon(dayNumber);
  const widget::Crew crew = widget::crewOn(noon);
  if (onlyCrew && crew != *onlyCrew) return;
  const std::string description = ShiftData::weekName(noon) + " " + ShiftData::solarDate(noon);

  const Component event(made(icalcomponent_new_vevent(), "VEVENT"));
  icalcomponent* e = event.get();
  icalcomponent_add_property(e, icalproperty_new_uid(eventUid(day, crew).c_str()));
  icalcomponent_add_property(e, icalproperty_new_dtstamp(fixedStamp()));
  icalcomponent_add_property(e, icalproperty_new_dtstart(dateValue(day)));
  icalcomponent_add_property(e, icalproperty_new_dtend(dateValue(cal::civilFromDays(dayNumber + 1))));
  icalcomponent_add_property(e, icalproperty_new_summary(std::string(widget::crewText(crew)).c_str()));
  icalcomponent_add_property(e, icalproperty_new_description(description.c_str()));
  // A crew's day is not an appointment: free/busy lookups should not see the whole day as taken.
  icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
  out += serialized(e);
}

}  // namespace

std::string calendarName(std::optional<widget::Crew> crew) {
  return "VORK " + std::string(crew ? widget::crewText(*crew) : "班次");
}

CalendarFeedRequest defaultFeedRange(cal::Moment now) {
  const CivilDate today = ShiftData::cn().dayAt(now).date;
  // Months counted from year 0, so that stepping across a year is plain arithmetic.
  const std::int64_t month = today.year * 12 + (today.month - 1);
  const auto monthStart = [](std::int64_t m) {
    return CivilDate{cal::floorDiv(m, 12), static_cast<int>(m - cal::floorDiv(m, 12) * 12) + 1, 1};
  };
  const std::int64_t first = std::max(cal::daysFromCivil(monthStart(month - 1)), cal::daysFromCivil(kFeedFirstDay));
  const std::int64_t last = std::min(cal::daysFromCivil(monthStart(month + 13)) - 1, cal::daysFromCivil(kFeedLastDay));
  return {cal::civilFromDays(first), cal::civilFromDays(last), std::nullopt};
}

void writeCalendarFeed(const CalendarFeedRequest& request, const std::function<void(std::string_view)>& sink) {
  const Shell shell = calendarShell(request.crew);
  // Handed on in pieces, so that two centuries on stdout never sit in memory at once.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string piece = shell.head;
  for (std::int64_t day = cal::daysFromCivil(request.first), last = cal::daysFromCivil(request.last); day <= last;
       ++day) {
    appendEvent(piece, day, request.crew);
    if (piece.size() >= kPiece) {
      sink(piece);
      piece.clear();
    }
  }
  piece += shell.tail;
  sink(piece);
}

std::string calendarFeed(const CalendarFeedRequest& request) {
  std::string out;
  writeCalendarFeed(request, [&out](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace vork::host
