#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// Where a card stands: its top-left corner in the screen's pixels. Only non-negative positions
// within X11's 16-bit coordinates: a card the user can no longer see helps no one.
struct CardPosition {
  int x = 0;
  int y = 0;

  friend bool operator==(const CardPosition&, const CardPosition&) = default;
};

// "X,Y", as --position takes it and the state file keeps it; anything else is a usage error naming
// it.
Result<CardPosition> positionArg(std::string_view text);
std::string formatCardPosition(CardPosition position);

// $XDG_STATE_HOME/VORKWidget/card-position ($HOME/.local/state when XDG_STATE_HOME is unset or
// relative); empty when neither says where home is.
std::filesystem::path cardPositionFile();

// The remembered position; nullopt when there is none or the file is not one we wrote. An error
// when the file cannot be read, or its name is not a regular file (see readUserFile).
Result<std::optional<CardPosition>> loadCardPosition(const std::filesystem::path& file);
// Replaces the file atomically, making its folder first.
Result<> saveCardPosition(const std::filesystem::path& file, CardPosition position);

// Where a card starts: the position given on the command line, else where the user last left a
// card (cardPositionFile), else nowhere in particular.
std::optional<CardPosition> startingPosition(std::optional<CardPosition> given);
// Remembers where the user left a card, for the next start. A place that cannot be kept costs the
// next start its place, not this card: the reason goes to stderr, and the card goes on.
void rememberPosition(CardPosition position);

}  // namespace vork::host
