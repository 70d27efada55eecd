#pragma once

// The web shell's own rules, as plain values and functions: what runs in each page, how the
// page's stored theme decides the status bar, and the first request.

#include <optional>
#include <string>
#include <string_view>

#include "appkit/StatusBarStyle.h"
#include "webview/URLRequest.h"

namespace vork::app {

// Removes the site's "honor" section from the page: every anchor whose href attribute is exactly
// "#honor" (a full URL ending in that fragment stays), then the first element with id "honor".
// Returns nothing and raises nothing on a page without the section.
inline constexpr std::string_view hideHonorJS =
    "(function(){\n"
    "  var links = document.querySelectorAll('a[href=\"#honor\"]');\n"
    "  for (var i = 0; i < links.length; i++) { links[i].remove(); }\n"
    "  var honor = document.getElementById('honor');\n"
    "  if (honor) { honor.remove(); }\n"
    "})();";

// Reads the theme the site keeps in the page origin's local storage: a text, or null when the
// page has never stored one.
inline constexpr std::string_view themeQueryJS = "localStorage.getItem('mt-theme')";

// The theme rule. Given the theme query's result (its text, or none when the result was not a
// text or the query failed): none means nothing changes and no status-bar update is asked for;
// otherwise the new value of lightTheme (exactly "light", case and spaces included), after which
// the status bar is updated even when the value did not change.
std::optional<bool> lightThemeAfterQuery(const std::optional<std::string>& text);

// Light page → dark status-bar content; anything else → light content.
appkit::StatusBarStyle statusBarStyle(bool lightTheme);

// The site's home page: its base URL and the path "/".
std::string homeURLText();

// The one load the shell starts itself.
webview::URLRequest firstRequest(std::string_view homeURL);

}  // namespace vork::app
