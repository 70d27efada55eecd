#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace vork::host {

// Where the desktop card stands: its top-left corner in the screen's pixels. Only non-negative
// positions within X11's 16-bit coordinates: a card the user can no longer see helps no one.
struct CardPosition {
  int x = 0;
  int y = 0;

  friend bool operator==(const CardPosition&, const CardPosition&) = default;
};

// "X,Y", as --position takes it and the state file keeps it; nullopt for anything else.
std::optional<CardPosition> parseCardPosition(std::string_view text);
std::string formatCardPosition(CardPosition position);

// $XDG_STATE_HOME/VORKWidget/card-position ($HOME/.local/state when XDG_STATE_HOME is unset or
// relative); empty when neither says where home is.
std::filesystem::path cardPositionFile();

// The remembered position; nullopt when there is none or the file is not one we wrote.
std::optional<CardPosition> loadCardPosition(const std::filesystem::path& file);
// Replaces the file atomically, making its folder first.
Result<> saveCardPosition(const std::filesystem::path& file, CardPosition position);

}  // namespace vork::host
