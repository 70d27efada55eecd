/*
 * Picks the day a reminder is about and words its notification, or gives nothing when that day's
 * shift isn't the crew's.
 */
#include "widget/desktop/Reminder.h"

#include "widget/ShanghaiDay.h"

namespace vork::widget {

vork::cal::Moment remindDayNoon(vork::cal::Moment now, RemindDay day) {
  return shanghaiNoon(shanghaiDay(now) + (day == RemindDay::tomorrow ? 1 : 0));
}

std::optional<Notification> reminderFor(const ShiftEntry& dayEntry, std::string_view crew, RemindDay day) {
  if (dayEntry.shift != crew) return std::nullopt;
  Notification n;
  n.summary = std::string(day == RemindDay::tomorrow ? "明天" : "今天") + ' ' + dayEntry.shift + " 值班";
  n.body = dayEntry.week + ' ' + dayEntry.solar;
  // A day without a lunar label gets no trailing space.
  if (!dayEntry.lunar.empty()) n.body += ' ' + dayEntry.lunar;
  return n;
}

}  // namespace vork::widget
