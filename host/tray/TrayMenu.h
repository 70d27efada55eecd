#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "widget/Crew.h"

// The tray item's menu, served over com.canonical.dbusmenu by libdbusmenu-glib: the week's days
// (for reading only), then the item's actions, with the crews to choose from under the heading
// 我的班组. One level only: no host has to open a submenu.
namespace vork::host {

enum class TrayAction {
  openApp,         // 打开 VORK
  toggleCard,      // 桌面卡片
  toggleReminder,  // 提醒
  quit,            // 退出
};

enum class Checked { no, yes };

// Everything the menu shows.
struct TrayMenuState {
  std::vector<std::string> days;     // today's line, then the days after it
  std::optional<widget::Crew> crew;  // the crew the user belongs to
  Checked card = Checked::no;        // the desktop card is up
  Checked reminder = Checked::no;    // the daily reminder is set for `crew`

  friend bool operator==(const TrayMenuState&, const TrayMenuState&) = default;
};

struct TrayMenuHandlers {
  std::function<void(TrayAction)> act;
  std::function<void(std::optional<widget::Crew> crew)> chooseCrew;  // nothing for none
};

class TrayMenu {
 public:
  // Serves the menu at `path` on the session bus, once the bus is connected.
  TrayMenu(const char* path, TrayMenuHandlers handlers);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // Calls `ready` once the menu answers on the bus. libdbusmenu puts it there only after looking
  // the bus up asynchronously, and a host told of the item before that would find no menu.
  void whenServed(std::function<void()> ready);

  // Shows `state`; a state that differs from the one shown becomes a new layout, which the
  // server announces (LayoutUpdated).
  void show(const TrayMenuState& state);

  // The heading over the crews: 我的班组, and with a crew chosen its name too (我的班组：甲班). Some
  // hosts' menus (UKUI's) draw neither check marks nor radio state: the heading's text says the
  // choice wherever a menu is drawn at all.
  static std::string crewHeading(std::optional<widget::Crew> crew) {
    return crew ? "我的班组：" + std::string(widget::crewText(*crew)) : std::string("我的班组");
  }

  // The crews to choose one of under 我的班组, in the rotation's order, then none.
  static constexpr std::array<std::optional<widget::Crew>, 4> crewChoices() {
    return {widget::Crew::jia, widget::Crew::bing, widget::Crew::yi, std::nullopt};
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
