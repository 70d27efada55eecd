#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The XDG base directory rules, in one place for every program of the tree.
namespace vork {

enum class XdgBase {
  config,  // $XDG_CONFIG_HOME, else ~/.config
  data,    // $XDG_DATA_HOME, else ~/.local/share
  state,   // $XDG_STATE_HOME, else ~/.local/state
};

// The rule itself: `given` (the variable's value) when it is an absolute path, else the folder's
// place under `home`. The rules ignore a relative or empty value as if it were unset.
std::filesystem::path xdgBaseFolder(XdgBase base, std::string_view given, const std::filesystem::path& home);

// The rule on this process's environment, $HOME standing for home; nothing when neither the
// variable nor $HOME is an absolute path.
std::optional<std::filesystem::path> xdgBaseFolder(XdgBase base);

}  // namespace vork
