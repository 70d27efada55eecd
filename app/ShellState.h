#pragma once

// What the shell keeps between launches, and nothing more: the window's size, whether it was
// maximised, and the page zoom. One small key=value file in $XDG_STATE_HOME/VORK/.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vork::app {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct ShellState {
  std::optional<WindowSize> windowSize;  // none: the first launch fills the work area
  bool maximized = true;
  double zoom = 1.0;
  friend bool operator==(const ShellState&, const ShellState&) = default;
};

// Reads the file's text; unknown keys and values out of range are ignored, so a damaged or older
// file gives the defaults for what it got wrong.
ShellState parseShellState(std::string_view text);
std::string formatShellState(const ShellState& state);

// The file in the user's state folder (the XDG rules' answer for XDG_STATE_HOME): FOLDER/VORK/shell-state.
std::filesystem::path shellStateFile(const std::filesystem::path& stateFolder);

// The zoom steps browsers offer: each press moves to the next one.
inline constexpr double kZoomSteps[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
inline constexpr double kDefaultZoom = 1.0;

// The next step above or below `zoom` (which need not be a step); the ends stay where they are.
double zoomedIn(double zoom);
double zoomedOut(double zoom);

}  // namespace vork::app
