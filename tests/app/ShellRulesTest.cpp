#include <gtest/gtest.h>

#include <config/SiteConfig.h>

#include <string>

#include "app/ShellRules.h"
#include "webview/URL.h"

namespace vork::app {
namespace {

TEST(HideHonorJS, IsTheSixLineScriptByteForByte) {
  const char* lines[] = {
      "(function(){",
      "  var links = document.querySelectorAll('a[href=\"#honor\"]');",
      "  for (var i = 0; i < links.length; i++) { links[i].remove(); }",
      "  var honor = document.getElementById('honor');",
      "  if (honor) { honor.remove(); }",
      "})();",
  };
  std::string expected;
  for (const char* line : lines) expected += std::string(line) + "\n";
  expected.pop_back();  // no line feed after the last line
  EXPECT_EQ(hideHonorJS, expected);
  EXPECT_EQ(hideHonorJS.size(), 224u);
}

TEST(ThemeQuery, ReadsTheSiteThemeItem) {
  EXPECT_EQ(themeQueryJS, "localStorage.getItem('mt-theme')");
  EXPECT_EQ(themeQueryJS.size(), 32u);
}

TEST(ThemeRule, OnlyTheExactTextLightMeansLight) {
  const struct {
    std::optional<std::string> result;
    std::optional<bool> lightTheme;  // none: nothing changes, no update asked for
  } cases[] = {
      {"light", true},               // the site's light theme
      {"Light", false},              // case matters
      {" light", false},             // no trimming, leading space
      {"light ", false},             // no trimming, trailing space
      {"dark", false},               // another theme
      {"", false},                   // an empty item is still a text: update, not light
      {std::nullopt, std::nullopt},  // no item, not a text, or the query failed
  };
  for (const auto& c : cases)
    EXPECT_EQ(lightThemeAfterQuery(c.result), c.lightTheme) << "result '" << c.result.value_or("<none>") << "'";
}

TEST(StatusBarStyle, LightPageGetsDarkContent) {
  EXPECT_EQ(static_cast<int>(statusBarStyle(true)), 3);   // dark content
  EXPECT_EQ(static_cast<int>(statusBarStyle(false)), 1);  // light content, also at launch
  EXPECT_EQ(appkit::colorSchemeFor(statusBarStyle(true)), appkit::ColorScheme::light);
  EXPECT_EQ(appkit::colorSchemeFor(statusBarStyle(false)), appkit::ColorScheme::dark);
}

TEST(FirstRequest, OpensTheSiteRootWithProtocolCachingAndSixtySeconds) {
  const std::string home = homeURLText();
  EXPECT_EQ(home, std::string(kSiteBaseURL) + "/");
  const auto request = firstRequest(home);
  EXPECT_EQ(request.url, home);
  EXPECT_EQ(static_cast<int>(request.cachePolicy), 0);
  EXPECT_EQ(request.timeoutInterval.count(), 60.0);
}

TEST(FirstRequest, HomeURLParses) {
  const auto url = webview::URL::parse(homeURLText());
  ASSERT_TRUE(url.has_value()) << url.error().message();
  EXPECT_EQ(url->text(), homeURLText());
}

TEST(WebURL, RejectsTextsThatAreNoWebAddressAndSaysWhy) {
  const struct {
    const char* text;
    const char* why;  // nullptr: GLib's own words
  } bad[] = {
      {"", nullptr},                                                          // nothing
      {"127.0.0.1:8417/", nullptr},                                           // no scheme
      {"http://", "it names no host"},                                        // no host
      {"http://exa mple/", "its host holds a space or a control character"},  // space in the host
      {"mailto:crew@x", "it names no host"},                                  // no host part
  };
  for (const auto& c : bad) {
    const auto url = webview::URL::parse(c.text);
    ASSERT_FALSE(url.has_value()) << "'" << c.text << "'";
    EXPECT_EQ(url.error().what, "not a web address: '" + std::string(c.text) + "'");
    if (c.why) {
      EXPECT_EQ(url.error().why, c.why) << "'" << c.text << "'";
    }
    EXPECT_FALSE(url.error().why.empty()) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace vork::app
