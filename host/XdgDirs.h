#pragma once

#include <filesystem>

namespace vork::host {

// $XDG_CONFIG_HOME, or $HOME/.config when it is unset or relative (the XDG base directory rules
// ignore a relative path); empty when neither says where home is.
std::filesystem::path configHome();

// $XDG_STATE_HOME, or $HOME/.local/state likewise.
std::filesystem::path stateHome();

}  // namespace vork::host
