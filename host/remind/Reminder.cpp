/*
 * Reads and prints a reminder's time of day, picks the day it speaks of and words the
 * notification. The day from remindDayAt goes both to remindDayNoon, for a moment inside that day,
 * and to reminderFor, for the wording of its entry.
 */
#include "host/remind/Reminder.h"

#include <chrono>

#include "base/OutsideText.h"
#include "time/MomentText.h"
#include "widget/ShanghaiDay.h"

namespace vork::host {

Result<ReminderTime> reminderTimeArg(std::string_view text) {
  const auto bad = [text] {
    return fail(Error::usage("not a time: '" + std::string(text) + "' (expected HH:MM, Shanghai time)"));
  };
  if (text.size() != 5 || text[2] != ':') return bad();
  // Digits alone pass, so signs and spaces fail and each pair gives 0 to 99; "24:00" gets through
  // here and falls to the range check.
  for (const std::size_t i : {0u, 1u, 3u, 4u})
    if (text[i] < '0' || text[i] > '9') return bad();
  const ReminderTime t{(text[0] - '0') * 10 + (text[1] - '0'), (text[3] - '0') * 10 + (text[4] - '0')};
  if (t.hour > 23 || t.minute > 59) return bad();
  return t;
}

std::string formatReminderTime(ReminderTime time) {
  std::string out;
  vork::cal::appendZeroPadded(out, time.hour, 2);
  out += ':';
  vork::cal::appendZeroPadded(out, time.minute, 2);
  return out;
}

RemindDay remindDayAt(vork::cal::Moment now, ReminderTime time) {
  const vork::cal::Moment due =
      ShiftData::cn().momentAt(vork::cal::civilFromDays(widget::shanghaiDay(now)),
                               std::chrono::hours(time.hour) + std::chrono::minutes(time.minute));
  // The due minute itself already counts as past: with 20:00, 19:59 gives today and 20:00 gives
  // tomorrow.
  return now < due ? RemindDay::today : RemindDay::tomorrow;
}

vork::cal::Moment remindDayNoon(vork::cal::Moment now, RemindDay day) {
  // Stepping the day number carries over month and year ends.
  return widget::shanghaiNoon(widget::shanghaiDay(now) + (day == RemindDay::tomorrow ? 1 : 0));
}

// `day` only picks the word in the summary, so `dayEntry` must be that same day's entry.
std::optional<Notification> reminderFor(const ShiftEntry& dayEntry, widget::Crew crew, RemindDay day) {
  if (widget::crewOf(dayEntry.shift) != crew) return std::nullopt;
  Notification n;
  n.summary = sanitized(std::string(day == RemindDay::tomorrow ? "明天" : "今天") + ' ' + dayEntry.shift + " 值班",
                        TextUse::plainLine);
  std::string body = dayEntry.week + ' ' + dayEntry.solar;
  if (!dayEntry.lunar.empty()) body += ' ' + dayEntry.lunar;
  // Services that read markup (body-markup) read it in the body, never in the summary. One that
  // reads none shows an entity as it is: only a label holding & < > " ' pays for that.
  n.body = sanitized(body, TextUse::markupLine);
  return n;
}

}  // namespace vork::host
