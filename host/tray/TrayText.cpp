/*
 * Derives the tray's texts and status from the values passed in, keeping no state between calls.
 * Source strings are put together first and then sanitized for the place that shows them. The
 * status and its next change share one reminder moment, so both switch at the same instant.
 */
#include "host/tray/TrayText.h"

#include <chrono>
#include <string>

#include "base/OutsideText.h"
#include "time/Civil.h"
#include "widget/ShanghaiDay.h"

namespace vork::host {
namespace {

vork::cal::Moment reminderMoment(std::int64_t day, ReminderTime time) {
  return ShiftData::cn().momentAt(vork::cal::civilFromDays(day),
                                  std::chrono::hours(time.hour) + std::chrono::minutes(time.minute));
}

// 今天乙班值班，周四，12月17日，冬月初九: the day's crew first, as a listener wants it, the date
// spelled as it is spoken (12月17日, not 12-17), the lunar label last and only when known.
std::string spokenDay(const ShiftEntry& today) {
  const vork::cal::CivilDate date = vork::cal::civilFromDays(widget::shanghaiDay(today.date));
  std::string out = "今天" + today.shift + "值班，" + today.week + "，" + std::to_string(date.month) + "月" +
                    std::to_string(date.day) + "日";
  // The comma comes with the label, so a day without one ends cleanly at 日.
  if (!today.lunar.empty()) out += "，" + today.lunar;
  return out;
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
    // Breaks are added between lines already sanitized one by one; with no crew the body starts
    // empty and gets no leading break.
    if (!t.tooltipBody.empty()) t.tooltipBody += '\n';
    t.tooltipBody += sanitized(dayAheadLine(d), TextUse::markupLine);
  }
  t.spoken = sanitized(spokenDay(today), TextUse::plainLine);
  t.menuDays.push_back(sanitized("今天 " + daySummary(today), TextUse::menuLabel));
  // The menu has room for a week: today and six days after it.
  for (std::size_t i = 0; i < ahead.size() && i < 6; ++i)
    t.menuDays.push_back(sanitized(dayAheadLine(ahead[i]), TextUse::menuLabel));
  return t;
}

TrayStatus trayStatus(vork::cal::Moment now, std::optional<widget::Crew> crew, ReminderTime time) {
  if (!crew) return TrayStatus::active;
  const std::int64_t day = widget::shanghaiDay(now);
  // With duty on the 18th and a 20:00 reminder, 19:59 on the 17th is active and 20:00 needs
  // attention; from midnight this test takes over and holds all day.
  if (widget::crewOn(widget::shanghaiNoon(day)) == *crew) return TrayStatus::needsAttention;
  const bool eve = widget::crewOn(widget::shanghaiNoon(day + 1)) == *crew;
  return eve && now >= reminderMoment(day, time) ? TrayStatus::needsAttention : TrayStatus::active;
}

std::optional<vork::cal::Moment> nextStatusChange(vork::cal::Moment now, ReminderTime time) {
  const vork::cal::Moment due = reminderMoment(widget::shanghaiDay(now), time);
  // Strictly later, to match the >= in trayStatus: at the due moment itself the status has already
  // changed, so nothing is left to wait for.
  if (due > now) return due;
  return std::nullopt;
}

}  // namespace vork::host
