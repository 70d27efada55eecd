// The XEmbed icon's popup offers what the dbusmenu menu offers: each choice runs the menu's own
// handler, the chosen crew alone is marked, and the ids are the unique ones PopupMenu requires.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "host/tray/xembed/TrayPopupItems.h"

namespace {

using vork::host::Checked;
using vork::host::PopupItem;
using vork::host::PopupKind;
using vork::host::TrayAction;
using vork::host::TrayMenuHandlers;
using vork::host::TrayMenuState;
using vork::widget::Crew;

using Ran = std::variant<std::monostate, TrayAction, std::optional<Crew>>;

Ran run(const std::string& id) {
  Ran ran;
  const TrayMenuHandlers handlers{.act = [&](TrayAction a) { ran = a; },
                                  .chooseCrew = [&](std::optional<Crew> c) { ran = c; }};
  EXPECT_TRUE(vork::host::runTrayPopupChoice(id, handlers)) << id;
  return ran;
}

const PopupItem& labelled(const std::vector<PopupItem>& items, const std::string& label) {
  for (const PopupItem& i : items)
    if (i.label == label) return i;
  throw std::runtime_error("no item " + label);
}

TEST(TrayPopupItems, EachChoiceRunsTheMenusHandler) {
  const auto items = vork::host::trayPopupItems({.days = {"今天 乙班", "明天 甲班"}, .crew = Crew::yi});
  const struct {
    const char* label;
    Ran ran;
  } kCases[] = {
      {"打开 VORK", TrayAction::openApp},       {"桌面卡片", TrayAction::toggleCard},
      {"提醒", TrayAction::toggleReminder},     {"退出", TrayAction::quit},
      {"甲班", std::optional<Crew>(Crew::jia)}, {"丙班", std::optional<Crew>(Crew::bing)},
      {"乙班", std::optional<Crew>(Crew::yi)},  {"不设", std::optional<Crew>()},  // none
  };
  for (const auto& c : kCases) EXPECT_EQ(run(labelled(items, c.label).id), c.ran) << c.label;
  EXPECT_FALSE(vork::host::runTrayPopupChoice("day-0", {})) << "a day's line runs nothing";
  EXPECT_FALSE(labelled(items, "今天 乙班").enabled) << "the days are for reading";
}

TEST(TrayPopupItems, MarksWhatIsChosenAndGivesEveryItemItsOwnId) {
  for (const std::optional<Crew> crew : vork::host::TrayMenu::crewChoices()) {
    const TrayMenuState state{.days = {"今天"}, .crew = crew, .card = Checked::yes};
    const auto items = vork::host::trayPopupItems(state);
    std::set<std::string> ids;
    for (const PopupItem& i : items) {
      EXPECT_FALSE(i.id.empty());
      EXPECT_TRUE(ids.insert(i.id).second) << "repeated id " << i.id;
    }
    int marked = 0;
    for (const PopupItem& i : items)
      if (i.kind == PopupKind::radio && i.checked) ++marked;
    EXPECT_EQ(marked, 1) << "one crew marked";
    EXPECT_TRUE(labelled(items, crew ? std::string(vork::widget::crewText(*crew)) : "不设").checked);
    EXPECT_TRUE(labelled(items, "桌面卡片").checked);
    // The heading names the choice, as the bus menu's does.
    EXPECT_EQ(labelled(items, crew ? "我的班组：" + std::string(vork::widget::crewText(*crew)) : "我的班组").kind,
              PopupKind::heading);
    // The reminder is a crew's: without one it cannot be chosen.
    EXPECT_EQ(labelled(items, "提醒").enabled, crew.has_value());
  }
}

}  // namespace
