#include "host/tray/xembed/TrayPlace.h"

namespace vork::host {

TrayPlace trayPlace(std::optional<TrayHosting> hosting, XembedManager manager) {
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
  return Error::failure("no panel here hosts tray items",
                        "no status notifier host and no system tray; for a status bar, use `VORKWidget bar`")
      .withOutcome("the tray waits for one");
}

}  // namespace vork::host
