#include "widget/desktop/Reminder.h"

#include "widget/ShiftData.h"

namespace vork::widget {

using namespace std::chrono_literals;

vork::cal::Moment remindDayNoon(vork::cal::Moment now, RemindDay day) {
  const std::int64_t today = ShiftData::cn().dayAt(now).dayNumber;
  const std::int64_t target = today + (day == RemindDay::tomorrow ? 1 : 0);
  return ShiftData::cn().momentAt(vork::cal::civilFromDays(target), 12h);
}

std::optional<Notification> reminderFor(const ShiftEntry& dayEntry, std::string_view crew, RemindDay day) {
  if (dayEntry.shift != crew) return std::nullopt;
  Notification n;
  n.summary = std::string(day == RemindDay::tomorrow ? "明天" : "今天") + ' ' + dayEntry.shift + " 值班";
  n.body = dayEntry.week + ' ' + dayEntry.solar;
  if (!dayEntry.lunar.empty()) n.body += ' ' + dayEntry.lunar;
  return n;
}

}  // namespace vork::widget
