#pragma once

namespace vork::appkit {

// What a view controller asks of the bar above it. The values are the phone platform's, so the
// controller's rule reads the same on both. On Linux that bar is the window's header bar:
// light content (light text, for a dark page) shows it in the dark colour scheme, dark content
// in the light one; the default style leaves the desktop's choice alone.
enum class StatusBarStyle : int {
  defaultStyle = 0,
  lightContent = 1,
  darkContent = 3,
};

// The colour scheme a window's header bar is drawn in.
enum class ColorScheme {
  followDesktop,
  light,
  dark,
};

constexpr ColorScheme colorSchemeFor(StatusBarStyle style) {
  switch (style) {
    case StatusBarStyle::defaultStyle:
      return ColorScheme::followDesktop;
    case StatusBarStyle::lightContent:
      return ColorScheme::dark;
    case StatusBarStyle::darkContent:
      return ColorScheme::light;
  }
  return ColorScheme::followDesktop;
}

}  // namespace vork::appkit
