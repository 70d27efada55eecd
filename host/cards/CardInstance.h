#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/Error.h"
#include "base/ProcessState.h"
#include "base/UniqueFd.h"

// The desktop card is one per user and display. The card that runs holds a lock (flock) on a file
// of the user's runtime folder named for its display, with its pid written in it: a second card
// finds it there, and so does the tray, whoever started the card.
namespace vork::host {

// The display a desktop card started now would show on, as it looks for one (Wayland first):
// "wayland-0", "x11-:0". Nothing without either.
std::optional<std::string> cardDisplayKey();

// $XDG_RUNTIME_DIR/VORKWidget/desktop-card-KEY; empty without a runtime folder (an absolute
// $XDG_RUNTIME_DIR), where no card can be found by another.
std::filesystem::path cardInstanceFile(const std::string& displayKey);

// The card that holds `file`: none; one that has only just taken it and not yet written its pid
// (starting); or the one that runs, held by its pidfd. An error only when a card runs and its pidfd
// cannot be had (no descriptor left, say).
Result<ProcessState> runningCard(const std::filesystem::path& file);

// The running card's hold on its instance file, for as long as it runs.
class CardClaim {
 public:
  // The claim, or the card that already holds `file` (starting or running, see runningCard). An
  // error when the file cannot be made or locked for another reason.
  static Result<std::variant<CardClaim, ProcessState>> claim(const std::filesystem::path& file);

 private:
  explicit CardClaim(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // holds the lock; the kernel lets it go with the process, however it ends
};

}  // namespace vork::host
