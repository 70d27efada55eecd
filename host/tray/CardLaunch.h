#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vork::host {

// The desktop card as the tray starts it (`PROGRAM show --family small --desktop`): reaped on
// GLib's main loop as it ends, its standard error kept meanwhile, so that the last line it wrote
// says why it failed.
class CardLaunch {
 public:
  struct Handlers {
    std::function<void()> ended;                     // the card started here has ended, and is reaped
    std::function<void(const std::string&)> failed;  // it could not start, or ended badly: the line that says why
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
