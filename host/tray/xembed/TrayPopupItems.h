#pragma once

#include <string_view>
#include <vector>

#include "host/tray/TrayMenu.h"
#include "host/tray/popup/PopupMenu.h"

// The tray menu's choices as the XEmbed icon's popup shows them: the same lines, marks and actions
// as the dbusmenu menu (TrayMenu), from the same state, run through the same handlers. The menu's
// words live in TrayMenu.cpp and here: change them in both.
namespace vork::host {

// The popup's items for `state`, in the menu's order: the week's days (for reading only), 打开 VORK,
// 桌面卡片, the crews under 我的班组 (the chosen one checked), 提醒, 退出.
std::vector<PopupItem> trayPopupItems(const TrayMenuState& state);

// Runs what the item `id` stands for through `handlers`, as a click on the menu's own item would;
// false for an id that is none of the items' (nothing is run).
bool runTrayPopupChoice(std::string_view id, const TrayMenuHandlers& handlers);

}  // namespace vork::host
