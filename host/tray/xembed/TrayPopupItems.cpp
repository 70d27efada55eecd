/*
 * Builds the popup's rows from the menu state and maps a chosen row's id back to a handler call.
 * The two directions share no stored state: they meet in the ids, which both take from one action
 * table and one crew id function. The day, line and heading rows carry ids that the way back does
 * not know.
 */
#include "host/tray/xembed/TrayPopupItems.h"

#include <string>

namespace vork::host {
namespace {

constexpr std::string_view kCrewPrefix = "crew-";
constexpr const char* kNoCrewSlug = "none";

// The actions' ids and labels, in the menu's order of appearance.
struct ActionItem {
  TrayAction action;
  const char* id;
  const char* label;
};
constexpr ActionItem kActions[] = {
    {TrayAction::openApp, "open", "打开 VORK"},
    {TrayAction::toggleCard, "card", "桌面卡片"},
    {TrayAction::toggleReminder, "reminder", "提醒"},
    {TrayAction::quit, "quit", "退出"},
};

const ActionItem& actionItem(TrayAction action) {
  for (const ActionItem& a : kActions)
    if (a.action == action) return a;
  // An action missing from kActions gets the first row's id and label, so a new action needs a row
  // of its own there.
  return kActions[0];
}

PopupItem actionOf(TrayAction action, PopupKind kind = PopupKind::action, Checked checked = Checked::no,
                   bool enabled = true) {
  const ActionItem& a = actionItem(action);
  return {.id = a.id, .label = a.label, .kind = kind, .checked = checked == Checked::yes, .enabled = enabled};
}

std::string crewId(std::optional<widget::Crew> crew) {
  // No crew gives "crew-none", so no crew's slug may be "none".
  return std::string(kCrewPrefix) + (crew ? std::string(widget::crewSlug(*crew)) : kNoCrewSlug);
}

// Every item has an id of its own, a line between groups too.
PopupItem separator(std::size_t n) {
  // The ids stay distinct because the caller passes a different n for each line, 0 to 3 below.
  return {.id = "line-" + std::to_string(n), .label = {}, .kind = PopupKind::separator, .enabled = false};
}

}  // namespace

std::vector<PopupItem> trayPopupItems(const TrayMenuState& state) {
  std::vector<PopupItem> items;
  for (std::size_t i = 0; i < state.days.size(); ++i)
    items.push_back({.id = "day-" + std::to_string(i), .label = state.days[i], .enabled = false});
  items.push_back(separator(0));
  items.push_back(actionOf(TrayAction::openApp));
  items.push_back(actionOf(TrayAction::toggleCard, PopupKind::check, state.card));
  items.push_back(separator(1));
  items.push_back(
      {.id = "crews", .label = TrayMenu::crewHeading(state.crew), .kind = PopupKind::heading, .enabled = false});
  // A choice of one: the popup marks the checked item whatever its kind.
  for (const std::optional<widget::Crew> crew : TrayMenu::crewChoices())
    items.push_back({.id = crewId(crew),
                     .label = crew ? std::string(widget::crewText(*crew)) : "不设",
                     .kind = PopupKind::radio,
                     .checked = crew == state.crew});
  items.push_back(separator(2));
  // The reminder is for a crew: without one there is nothing to remind of.
  items.push_back(actionOf(TrayAction::toggleReminder, PopupKind::check, state.reminder, state.crew.has_value()));
  items.push_back(separator(3));
  items.push_back(actionOf(TrayAction::quit));
  return items;
}

bool runTrayPopupChoice(std::string_view id, const TrayMenuHandlers& handlers) {
  for (const ActionItem& a : kActions)
    if (id == a.id) {
      handlers.act(a.action);
      return true;
    }
  // Each choice is turned into its id again and compared, so nothing has to be parsed, and the
  // choice of no crew reaches the handler as an empty optional.
  for (const std::optional<widget::Crew> crew : TrayMenu::crewChoices())
    if (id == crewId(crew)) {
      handlers.chooseCrew(crew);
      return true;
    }
  return false;
}

}  // namespace vork::host
