/*
 * Reads and writes the kept state as key=value lines and steps the page zoom. Reading starts from
 * the defaults and replaces only what a valid line gives, so a bad line costs its own value and
 * not the rest.
 */
#include "app/ShellState.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace vork::app {

namespace {

// Zoom levels are compared with this slack: 0.67 read back from a file is not exactly 0.67.
constexpr double kSlack = 1e-3;
// Below this a window is of no use; above it no screen exists.
constexpr int kMinSide = 200;
constexpr int kMaxSide = 32767;

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "800px" stops at the p and is refused, as is a value too
  // large for T.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> side(std::string_view text) {
  const auto n = number<int>(text);
  return n && *n >= kMinSide && *n <= kMaxSide ? n : std::nullopt;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double,
// whatever the locale.
std::string shortest(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : "1";
}

}  // namespace

ShellState parseShellState(std::string_view text) {
  ShellState state;
  std::optional<int> width, height;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack a newline. Then `eol` is npos, and npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key == "width") {
      // The last of repeated keys counts. A bad later size clears an earlier good one, while a bad
      // zoom or maximized leaves it.
      width = side(value);
    } else if (key == "height") {
      height = side(value);
    } else if (key == "maximized") {
      if (value == "true" || value == "false") state.maximized = value == "true";
    } else if (key == "zoom") {
      const auto zoom = number<double>(value);
      // "nan" parses as a double but fails both comparisons, so it is ignored too.
      if (zoom && *zoom >= kZoomSteps[0] - kSlack && *zoom <= std::end(kZoomSteps)[-1] + kSlack) state.zoom = *zoom;
    }
  }
  // Half a size is no size: both sides or the first launch's placement.
  if (width && height) state.windowSize = WindowSize{*width, *height};
  return state;
}

std::string formatShellState(const ShellState& state) {
  std::string text;
  if (state.windowSize)
    text += "width=" + std::to_string(state.windowSize->width) +
            "\nheight=" + std::to_string(state.windowSize->height) + "\n";
  text += std::string("maximized=") + (state.maximized ? "true" : "false") + "\n";
  text += "zoom=" + shortest(state.zoom) + "\n";
  return text;
}

std::filesystem::path shellStateFile(const std::filesystem::path& stateFolder) {
  return stateFolder / "VORK" / "shell-state";
}

double zoomedIn(double zoom) {
  // From 0.6695 the step 0.67 lies within the slack, so the answer is 0.8; without it the press
  // would hardly change the page.
  for (const double step : kZoomSteps)
    if (step > zoom + kSlack) return step;
  return std::end(kZoomSteps)[-1];
}

double zoomedOut(double zoom) {
  // Runs from the largest step down, so the first match is the nearest below: 1.2 gives 1.1.
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
    if (*it < zoom - kSlack) return *it;
  return kZoomSteps[0];
}

}  // namespace vork::app
