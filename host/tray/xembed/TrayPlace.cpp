/*
 * Combines what the bus said about hosting with the presence of a tray manager into one place for
 * the item, and words the error for having neither; it keeps no state.
 */
#include "host/tray/xembed/TrayPlace.h"

namespace vork::host {

TrayPlace trayPlace(std::optional<TrayHosting> hosting, XembedManager manager) {
  // Tested before the manager: a tray that is present still gives undecided until the bus has
  // answered.
  if (!hosting) return TrayPlace::undecided;
  switch (*hosting) {
    case TrayHosting::hosted:
      return TrayPlace::statusNotifier;
    case TrayHosting::unhosted:
      switch (manager) {
        case XembedManager::present:
          return TrayPlace::xembed;
        case XembedManager::absent:
          return TrayPlace::nowhere;
      }
  }
  return TrayPlace::nowhere;
}

Error nowhereToShow() {
  // "VORKWidget: no panel here hosts tray items: …; waiting for one to appear"
  return Error::failure("no panel here hosts tray items",
                        "no status notifier host on the session bus and no system tray on the display "
                        "(status bars can show `VORKWidget bar` instead)")
      .withOutcome("waiting for one to appear");
}

}  // namespace vork::host
