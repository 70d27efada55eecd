#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vork::host {

// The desktop card as the tray starts it (`PROGRAM show --family small --desktop`): reaped on
// GLib's main loop as it ends, its standard error kept meanwhile, so that the last line it wrote
// says why it failed.
// Why a card the tray started did not run, as far as the user can mend it: what they are told to
// do depends on it.
enum class CardTrouble {
  noDisplay,       // it found no display to show on
  noDesktopLayer,  // the desktop has no place for it (a Wayland compositor without a desktop layer)
  cannotStart,     // its program could not be started
  ended,           // it failed otherwise, or was killed
};

struct CardFailure {
  CardTrouble trouble = CardTrouble::ended;
  std::string line;  // the card's last line on stderr, or what kept it from starting: for the log

  friend bool operator==(const CardFailure&, const CardFailure&) = default;
};

class CardLaunch {
 public:
  struct Handlers {
    std::function<void()> ended;                     // the card started here has ended, and is reaped
    std::function<void(const CardFailure&)> failed;  // it could not start, or ended badly: why
  };

  CardLaunch(std::filesystem::path program, Handlers handlers);
  // A card that still runs is killed (SIGKILL) and reaped.
  ~CardLaunch();
  CardLaunch(const CardLaunch&) = delete;
  CardLaunch& operator=(const CardLaunch&) = delete;

  // Whether the card started here has not yet ended.
  bool running() const;
  // Starts the card, unless the one started here still runs. One that cannot start is `failed`
  // at once.
  void start();
  // Asks the card started here to end (SIGTERM): one that cannot take its display yet ends on its
  // own, and its end comes back as `ended`.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
