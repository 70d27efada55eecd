#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/days/DayTexts.h"
#include "host/remind/Reminder.h"
#include "time/Moment.h"
#include "widget/Crew.h"
#include "widget/ShiftEntry.h"

// What the tray item says about a day: pure functions of the day's entry, the days after it, the
// crew the user belongs to and the reminder's time of day.
namespace vork::host {

// The item's Status, as org.kde.StatusNotifierItem names it.
enum class TrayStatus { active, needsAttention };
std::string_view trayStatusName(TrayStatus status);

struct TrayTexts {
  std::string label;                  // 乙班: beside the icon, where the host shows a label
  std::string tooltipTitle;           // 乙班 周四 12-17 冬月初九
  std::string tooltipBody;            // (乙班：明天值班) then one line per day ahead: 12-18 周五 甲班
  std::vector<std::string> menuDays;  // 今天 乙班 周四 12-17 冬月初九, then the six days after it
  // 今天乙班值班，周四，12月17日，冬月初九: what a screen reader says for the item (its Title and
  // accessible descriptions), a sentence rather than the label's two characters.
  std::string spoken;

  friend bool operator==(const TrayTexts&, const TrayTexts&) = default;
};

// The texts for `today` with the seven days `ahead`. With a `crew`, the tooltip says when that crew
// works next. Each text, and each line of the body, is one line without control characters; title
// and body are escaped for the markup that hosts read in tooltips, the menu's lines for dbusmenu's
// access keys (see base/OutsideText.h); the spoken sentence is plain text.
TrayTexts trayTexts(const ShiftEntry& today, std::span<const DayAhead> ahead, std::optional<widget::Crew> crew);

// NeedsAttention on a day of `crew`'s duty and on its eve from the reminder's time of day on: the
// item asks to be looked at when the reminder would speak. Active without a crew.
TrayStatus trayStatus(vork::cal::Moment now, std::optional<widget::Crew> crew, ReminderTime time);

// The reminder's time of day on the Shanghai day of `now`, when it is still ahead: the one moment
// between two midnights at which the status can change.
std::optional<vork::cal::Moment> nextStatusChange(vork::cal::Moment now, ReminderTime time);

}  // namespace vork::host
