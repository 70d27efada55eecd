#include "host/calendar/subscribe/RefreshUnits.h"

#include "host/remind/ReminderUnits.h"

namespace vork::host {

std::string calendarServiceUnit(std::string_view program) {
  return "[Unit]\n"
         "Description=VORK: the rotation's calendar for evolution-data-server, kept current\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" +
         quotedForSystemd(program, ExecWord::executable) + " refresh\n";
}

std::string calendarTimerUnit() {
  // Five minutes after midnight: a clock a little slow still runs it on the new day, whose span
  // (which moves on at the start of each month) is the one to write.
  return "[Unit]\n"
         "Description=VORK: the rotation's calendar, refreshed daily in Shanghai time\n"
         "\n"
         "[Timer]\n"
         "OnCalendar=*-*-* 00:05:00 Asia/Shanghai\n"
         "Persistent=true\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

}  // namespace vork::host
