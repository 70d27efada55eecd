#pragma once

#include <map>
#include <vector>

#include "host/tray/TrayIcon.h"
#include "widget/Crew.h"

namespace vork::host {

// A crew's icon at every size, as it is and as it asks for attention.
struct TrayIcons {
  std::vector<TrayPixmap> plain;
  std::vector<TrayPixmap> attention;
};

// The icons of every crew.
using TrayIconSet = std::map<widget::Crew, TrayIcons>;

// Draws every crew's icons in a short-lived child process, before the tray starts any thread:
// Pango keeps its fonts mapped for the life of a process that has drawn text (the CJK face alone
// is several MB resident), and the item must stay small for days. The three crews at every size,
// both kinds, come to about 480 KB. When no child can be had, they are drawn here instead.
TrayIconSet drawTrayIconsApart();

}  // namespace vork::host
