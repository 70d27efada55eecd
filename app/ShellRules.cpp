/*
 * Maps the stored theme to a light flag and the flag to a status-bar style, and builds the home
 * address and its request.
 */
#include "app/ShellRules.h"

#include <config/SiteConfig.h>

namespace vork::app {

std::optional<bool> lightThemeAfterQuery(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // "dark" and "Light" both give false, not none.
  return *text == "light";
}

appkit::StatusBarStyle statusBarStyle(bool lightTheme) {
  return lightTheme ? appkit::StatusBarStyle::darkContent : appkit::StatusBarStyle::lightContent;
}

std::string homeURLText() { return std::string(kSiteBaseURL) + "/"; }

webview::URLRequest firstRequest(std::string_view homeURL) {
  return {std::string(homeURL), webview::CachePolicy::useProtocolCachePolicy, webview::Seconds{60.0}};
}

}  // namespace vork::app
