#include "host/tray/TrayText.h"

#include <chrono>

#include "base/OutsideText.h"
#include "widget/ShanghaiDay.h"

namespace vork::host {
namespace {

vork::cal::Moment reminderMoment(std::int64_t day, ReminderTime time) {
  return ShiftData::cn().momentAt(vork::cal::civilFromDays(day),
                                  std::chrono::hours(time.hour) + std::chrono::minutes(time.minute));
}

}  // namespace

std::string_view trayStatusName(TrayStatus status) {
  switch (status) {
    case TrayStatus::active:
      return "Active";
    case TrayStatus::needsAttention:
      return "NeedsAttention";
  }
  return "Active";
}

TrayTexts trayTexts(const ShiftEntry& today, std::span<const DayAhead> ahead, std::optional<widget::Crew> crew) {
  TrayTexts t;
  t.label = sanitized(today.shift, TextUse::plainLine);
  t.tooltipTitle = sanitized(daySummary(today), TextUse::markupLine);
  if (crew)
    t.tooltipBody =
        sanitized(std::string(widget::crewText(*crew)) + "：" + nextDutyText(today.date, *crew), TextUse::markupLine);
  for (const DayAhead& d : ahead) {
    if (!t.tooltipBody.empty()) t.tooltipBody += '\n';
    t.tooltipBody += sanitized(dayAheadLine(d), TextUse::markupLine);
  }
  t.menuDays.push_back(sanitized("今天 " + daySummary(today), TextUse::menuLabel));
  // The menu has room for a week: today and six days after it.
  for (std::size_t i = 0; i < ahead.size() && i < 6; ++i)
    t.menuDays.push_back(sanitized(dayAheadLine(ahead[i]), TextUse::menuLabel));
  return t;
}

TrayStatus trayStatus(vork::cal::Moment now, std::optional<widget::Crew> crew, ReminderTime time) {
  if (!crew) return TrayStatus::active;
  const std::int64_t day = widget::shanghaiDay(now);
  if (widget::crewOn(widget::shanghaiNoon(day)) == *crew) return TrayStatus::needsAttention;
  const bool eve = widget::crewOn(widget::shanghaiNoon(day + 1)) == *crew;
  return eve && now >= reminderMoment(day, time) ? TrayStatus::needsAttention : TrayStatus::active;
}

std::optional<vork::cal::Moment> nextStatusChange(vork::cal::Moment now, ReminderTime time) {
  const vork::cal::Moment due = reminderMoment(widget::shanghaiDay(now), time);
  if (due > now) return due;
  return std::nullopt;
}

}  // namespace vork::host
