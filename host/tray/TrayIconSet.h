#pragma once

#include <map>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/ForkedChild.h"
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

// Every crew's icons, and why they were drawn in this process instead of a child, when they were.
struct DrawnTrayIcons {
  TrayIconSet icons;
  std::optional<vork::Error> drawnHere;  // what kept the child from drawing them
};

// Draws every crew's icons in a short-lived child process, before the tray starts any thread:
// Pango keeps its fonts mapped for the life of a process that has drawn text (the CJK face alone
// is several MB resident), and the item must stay small for days. The three crews at every size,
// both kinds, come to about 480 KB. When no child can be had, or it fails, they are drawn here
// instead, and the result says why.
DrawnTrayIcons drawTrayIconsApart();
// The same with the child's work given instead of the drawing (it writes the pixmaps to `out`): a
// test's child that fails.
DrawnTrayIcons drawTrayIconsApart(const ForkedChild::Work& childWork);

}  // namespace vork::host
