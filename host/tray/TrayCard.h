#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/Error.h"
#include "host/tray/CardLaunch.h"
#include "host/tray/CardWatch.h"

namespace vork::host {

// The desktop card as the tray sees it: the one card of the user's display, whoever started it
// (the tray, a login's autostart, a terminal). The tray learns on GLib's main loop when one starts
// or ends (CardWatch), reaps the cards it started as they end, and hears why one of them could not
// run (CardLaunch).
class TrayCard {
 public:
  struct Handlers {
    std::function<void()> changed;                   // a card started or ended
    std::function<void(const CardFailure&)> failed;  // a card the tray started could not run
    std::function<void(const Error&)> unwatched;     // why the card that runs cannot be watched
  };

  // `program`: the desktop card's program (VORKWidgetCard), started as `show --desktop` starts it.
  TrayCard(std::filesystem::path program, Handlers handlers);

  // Whether a card runs on the display.
  bool running() const;
  // Ends the card that runs (it closes on SIGTERM, and says so by ending), or starts one.
  void toggle();

 private:
  CardWatch watch_;
  CardLaunch launch_;
};

}  // namespace vork::host
