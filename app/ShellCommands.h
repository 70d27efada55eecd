#pragma once

// The shell's keys: what a browser's user expects of a web app, and nothing of its own.

#include <string_view>

namespace vork::app {

enum class ShellCommand {
  reload,
  reloadBypassingCache,
  stopLoading,
  goHome,
  zoomIn,
  zoomOut,
  resetZoom,
  print,
  quit,
};

struct Shortcut {
  std::string_view accelerator;  // GTK's accelerator syntax
  ShellCommand command;
};

// The keys GNOME Web and Chromium's app windows use for the same commands. Both the main and the
// keypad keys zoom; Ctrl+equal is Ctrl+plus without Shift on a US keyboard.
inline constexpr Shortcut kShortcuts[] = {
    {"F5", ShellCommand::reload},
    {"<Control>r", ShellCommand::reload},
    {"<Shift>F5", ShellCommand::reloadBypassingCache},
    {"<Control><Shift>r", ShellCommand::reloadBypassingCache},
    {"Escape", ShellCommand::stopLoading},
    {"<Alt>Home", ShellCommand::goHome},
    {"<Control>plus", ShellCommand::zoomIn},
    {"<Control>equal", ShellCommand::zoomIn},
    {"<Control>KP_Add", ShellCommand::zoomIn},
    {"<Control>minus", ShellCommand::zoomOut},
    {"<Control>KP_Subtract", ShellCommand::zoomOut},
    {"<Control>0", ShellCommand::resetZoom},
    {"<Control>KP_0", ShellCommand::resetZoom},
    {"<Control>p", ShellCommand::print},
    {"<Control>q", ShellCommand::quit},
    {"<Control>w", ShellCommand::quit},
};

}  // namespace vork::app
