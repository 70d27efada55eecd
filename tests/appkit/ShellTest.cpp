// The shell end to end: application, window, WebViewController and real WebKit under Xvfb, on
// pages served by the test on 127.0.0.1.

#include <gtest/gtest.h>

#include <Subprocess.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "DisplayEnvironment.h"
#include "PageServer.h"
#include "RefusedPort.h"
#include "ShellHarness.h"
#include "WebKitTest.h"

namespace vork::testing {
namespace {

using appkit::ColorScheme;
using appkit::StatusBarStyle;

const auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Each case runs the shell on its own home: the theme and cookies one case stores are not there
// for the next, even when two servers happen to get the same port.
using Shell = WebKitTest;

// Every element the test cares about carries data-t; the probe lists those still in the page.
constexpr const char* kListMarked =
    "Array.from(document.querySelectorAll('[data-t]')).map(function(e){return e.dataset.t;}).join(',')";

std::string honorPage(const std::string& prefix, const std::string& ownURL, const std::string& next) {
  return "<!doctype html><html><body>"
         "<a data-t='" +
         prefix +
         "a1' href='#honor'>honor</a>"
         "<a data-t='" +
         prefix + "full' href='" + ownURL +
         "#honor'>full address</a>"
         "<a data-t='" +
         prefix + "a2' href='#honor'><b data-t='" + prefix +
         "b'>honor again</b></a>"
         "<a data-t='" +
         prefix +
         "other' href='#honors'>near miss</a>"
         "<a data-t='" +
         prefix +
         "upper' href='#HONOR'>other case</a>"
         "<section data-t='" +
         prefix + "h1' id='honor'><p data-t='" + prefix +
         "inner'>inside</p></section>"
         "<div data-t='" +
         prefix +
         "h2' id='honor'>second with the same id</div>"
         "<p data-t='" +
         prefix +
         "text'>text</p>"
         "<a data-t='" +
         prefix + "next' id='next' href='" + next +
         "'>next</a>"
         "</body></html>";
}

TEST_F(Shell, RemovesTheHonorSectionAndNothingElseOnEveryPage) {
  PageServer pages;  // the pages name their own address, so they are added once the port is known
  pages.addPage("/", {honorPage("", pages.url("/"), "/second"), ""});
  pages.addPage("/second", {honorPage("s-", pages.url("/second"), "/"), ""});
  const auto run = runShell(
      {.homeURL = pages.url("/"), .afterSettle = {"document.getElementById('next').click()"}, .probeJS = kListMarked});
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.settles.size(), 2u);
  // Gone: the two anchors whose href is exactly "#honor" (with what they hold) and the first
  // element with id "honor" (with what it holds). Kept: everything else, in order.
  EXPECT_EQ(run.settles[0].probe, "full,other,upper,h2,text,next");
  EXPECT_EQ(run.settles[1].url, pages.url("/second"));
  EXPECT_EQ(run.settles[1].probe, "s-full,s-other,s-upper,s-h2,s-text,s-next");
}

TEST_F(Shell, PageWithoutHonorSectionIsLeftAlone) {
  PageServer pages;
  pages.addPage("/", {"<!doctype html><p data-t='a'>a</p><a data-t='b' href='#top'>b</a>", ""});
  const auto run = runShell({.homeURL = pages.url("/"), .probeJS = kListMarked + std::string("+'|'+window.onerror")});
  ASSERT_EQ(run.settles.size(), 1u);
  EXPECT_EQ(run.settles[0].probe, "a,b|null");
}

TEST_F(Shell, HeaderBarFollowsTheStoredTheme) {
  // Each page changes the stored theme before it finishes loading, then links to the next.
  PageServer sequence;
  const struct {
    const char* path;
    const char* action;
  } steps[] = {
      {"/", "localStorage.setItem('mt-theme','light')"},  {"/2", "localStorage.removeItem('mt-theme')"},
      {"/3", "localStorage.setItem('mt-theme','dark')"},  {"/4", "localStorage.setItem('mt-theme','light')"},
      {"/5", "localStorage.setItem('mt-theme','Light')"}, {"/6", "localStorage.setItem('mt-theme','')"},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const std::string next = i + 1 < std::size(steps) ? steps[i + 1].path : "/";
    sequence.addPage(steps[i].path, {"<!doctype html><script>" + std::string(steps[i].action) +
                                         "</script><a id='next' href='" + next + "'>next</a>",
                                     ""});
  }
  ShellScript script{.homeURL = sequence.url("/")};
  for (std::size_t i = 1; i < std::size(steps); ++i)
    script.afterSettle.push_back("document.getElementById('next').click()");
  const auto run = runShell(script);
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.settles.size(), std::size(steps));
  const struct {
    StatusBarStyle style;
    ColorScheme headerBar;
  } expected[] = {
      {StatusBarStyle::darkContent, ColorScheme::light},  // "light": light page, light header bar
      {StatusBarStyle::darkContent, ColorScheme::light},  // no item: nothing changes
      {StatusBarStyle::lightContent, ColorScheme::dark},  // "dark"
      {StatusBarStyle::darkContent, ColorScheme::light},  // "light" again
      {StatusBarStyle::lightContent, ColorScheme::dark},  // "Light": case matters
      {StatusBarStyle::lightContent, ColorScheme::dark},  // "": a text, not "light"
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(run.settles[i].url, sequence.url(steps[i].path));
    EXPECT_EQ(run.settles[i].style, expected[i].style) << steps[i].action;
    EXPECT_EQ(run.settles[i].headerBar, expected[i].headerBar) << steps[i].action;
  }
}

// The header bar takes the page's theme; the page's own `prefers-color-scheme` stays the desktop's,
// as a plain GTK window with a web view gives it (light here: no settings daemon, no dark variant),
// while the page loads and after the shell has read each theme.
TEST_F(Shell, ThePagesColorSchemeIsTheDesktopsWhateverTheTheme) {
  PageServer pages;
  const std::string report =
      "<script>document.title = String(matchMedia('(prefers-color-scheme: dark)').matches)</script>";
  pages.addPage("/", {"<!doctype html>" + report + "<a id='next' href='/dark'>next</a>", ""});
  pages.addPage("/dark", {"<!doctype html><script>localStorage.setItem('mt-theme','dark')</script>" + report +
                              "<a id='next' href='/light'>next</a>",
                          ""});
  pages.addPage("/light", {"<!doctype html><script>localStorage.setItem('mt-theme','light')</script>" + report, ""});
  const auto run =
      runShell({.homeURL = pages.url("/"),
                .afterSettle = {"document.getElementById('next').click()", "document.getElementById('next').click()"},
                .probeJS = "document.title + '|' + matchMedia('(prefers-color-scheme: dark)').matches"});
  ASSERT_EQ(run.settles.size(), 3u);
  const ColorScheme headerBars[] = {ColorScheme::dark, ColorScheme::dark, ColorScheme::light};
  for (std::size_t i = 0; i < run.settles.size(); ++i) {
    EXPECT_EQ(run.settles[i].probe, "false|false") << run.settles[i].url << ": at load | after the theme";
    EXPECT_EQ(run.settles[i].headerBar, headerBars[i]) << run.settles[i].url;
  }
  gboolean preferDark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark, nullptr);
  EXPECT_FALSE(preferDark) << "the process-wide switch is the desktop's, not the shell's";
}

TEST_F(Shell, FirstVisitWithoutThemeKeepsLightContent) {
  PageServer pages;
  pages.addPage("/", {"<!doctype html><p>no theme stored</p>", ""});
  const auto run = runShell({.homeURL = pages.url("/")});
  ASSERT_EQ(run.settles.size(), 1u);
  EXPECT_EQ(run.settles[0].style, StatusBarStyle::lightContent);
  EXPECT_EQ(run.settles[0].headerBar, ColorScheme::dark);
}

TEST_F(Shell, HeaderBarShowsExceptInFullscreen) {
  PageServer pages;
  pages.addPage("/", {"<!doctype html><p>crew</p>", ""});
  const struct {
    appkit::WindowMode mode;
    bool shown;
  } cases[] = {
      {appkit::WindowMode::normal, true},       // a normal window: the header bar is the status bar
      {appkit::WindowMode::fullscreen, false},  // kiosk and phone use: only the page
  };
  for (const auto& c : cases) {
    const auto run = runShell({.homeURL = pages.url("/"), .windowMode = c.mode});
    ASSERT_EQ(run.settles.size(), 1u);
    EXPECT_EQ(run.settles[0].headerBarShown, c.shown) << static_cast<int>(c.mode);
  }
}

TEST_F(Shell, RefusedConnectionRunsNoScript) {
  const RefusedPort refused;
  const auto run = runShell({.homeURL = refused.origin() + "/", .stopOnFailure = true});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.failedNavigations, 1);
  EXPECT_EQ(run.finishedNavigations, 0);
  EXPECT_TRUE(run.settles.empty());
  EXPECT_EQ(run.finalStyle, StatusBarStyle::lightContent);
}

// The theme and cookies (WebKit's store), the zoom and the window's size (the shell's state file)
// all come back in a second process.
TEST_F(Shell, ThemeCookiesZoomAndWindowSurviveARelaunch) {
  PageServer pages;
  pages.addPage("/set", {"<!doctype html><script>localStorage.setItem('mt-theme','light')</script>",
                         "crew=jia; Max-Age=3600; Path=/"});
  pages.addPage("/plain", {"<!doctype html><p>nothing stored here</p>", ""});
  // Two processes, one after the other, on the same XDG folders (this case's) and the same origin.
  const ProcessOptions options{.setEnv = home().environment(), .timeLimit = std::chrono::seconds(40)};
  const auto first = runProcess({SHELL_PROBE, pages.url("/set"), "<Control>plus", "<Control>plus", "700x500"}, options);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_TRUE(first.out.starts_with("style=3 cookie=crew=jia\nzoom=1 size=")) << first.out;
  const auto second = runProcess({SHELL_PROBE, pages.url("/plain")}, options);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "style=3 cookie=crew=jia\nzoom=1.25 size=700x500\n")
      << "the relaunched shell reads the stored theme, zoom and size again";
  gchar* kept = nullptr;
  ASSERT_TRUE(g_file_get_contents((home().path() / "state/VORK/shell-state").c_str(), &kept, nullptr, nullptr));
  // Under Xvfb no window manager answers the requests to maximise and unmaximise, so the flag is
  // whatever GTK last asked for; the rest is exact, and there is nothing else.
  const std::string text = kept;
  g_free(kept);
  EXPECT_TRUE(text == "width=700\nheight=500\nmaximized=true\nzoom=1.25\n" ||
              text == "width=700\nheight=500\nmaximized=false\nzoom=1.25\n")
      << text;
}

// F5, Ctrl+R and the cache-bypassing reloads load the page again, and both of the shell's scripts
// run again; Alt+Home goes back to the home page.
TEST_F(Shell, KeysReloadAndGoHome) {
  PageServer pages;
  // Each load counts itself and stores the theme by the count: odd loads light, even dark.
  pages.addPage("/", {"<!doctype html><script>var n = +(sessionStorage.getItem('n') || 0) + 1;"
                      "sessionStorage.setItem('n', n);"
                      "localStorage.setItem('mt-theme', n % 2 ? 'light' : 'dark');</script>"
                      "<a data-t='link' href='#honor'>honor</a><section data-t='honor' id='honor'></section>"
                      "<a data-t='next' id='next' href='/second'>next</a>",
                      ""});
  pages.addPage("/second", {"<!doctype html><p data-t='second'>second</p>", ""});
  const auto run = runShell({.homeURL = pages.url("/"),
                             .afterSettle = {Step::press("F5", true), Step::press("<Control>r", true),
                                             Step::press("<Shift>F5", true), Step::press("<Control><Shift>r", true),
                                             "document.getElementById('next').click()", Step::press("<Alt>Home", true)},
                             .probeJS = std::string(kListMarked) + "+'|'+sessionStorage.getItem('n')"});
  ASSERT_FALSE(run.timedOut);
  const struct {
    const char* path;
    const char* probe;
    StatusBarStyle style;
  } expected[] = {
      {"/", "next|1", StatusBarStyle::darkContent},          // the first load
      {"/", "next|2", StatusBarStyle::lightContent},         // F5: honor gone again, theme read again
      {"/", "next|3", StatusBarStyle::darkContent},          // Ctrl+R
      {"/", "next|4", StatusBarStyle::lightContent},         // Shift+F5
      {"/", "next|5", StatusBarStyle::darkContent},          // Ctrl+Shift+R
      {"/second", "second|5", StatusBarStyle::darkContent},  // a link
      {"/", "next|6", StatusBarStyle::lightContent},         // Alt+Home
  };
  ASSERT_EQ(run.settles.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(run.settles[i].url, pages.url(expected[i].path)) << i;
    EXPECT_EQ(run.settles[i].probe, expected[i].probe) << i;
    EXPECT_EQ(run.settles[i].style, expected[i].style) << i;
  }
}

// Alt+Left/Right and the mouse's back and forward buttons, sent through the X server as a user's
// are, move through the history; each page shown again runs both of the shell's scripts again.
// On every show (a page-cache restore too) a page puts its honor section back and stores its
// theme, so the probe sees what the shell's scripts did after that very navigation.
TEST_F(Shell, HistoryKeysAndMouseButtonsGoBackAndForward) {
  PageServer pages;
  const auto page = [](const char* name, const char* theme, const char* next) {
    return "<!doctype html><body><p data-t='" + std::string(name) + "'>" + name +
           "</p><a data-t='next' id='next' href='" + next +
           "'>next</a><script>addEventListener('pageshow', function() {"
           "  localStorage.setItem('mt-theme', '" +
           theme +
           "');"
           "  if (document.getElementById('honor')) return;"
           "  var s = document.createElement('section'); s.id = 'honor'; s.dataset.t = 'honor';"
           "  document.body.appendChild(s); });</script></body>";
  };
  pages.addPage("/", {page("home", "light", "/second"), ""});
  pages.addPage("/second", {page("second", "dark", "/"), ""});
  const auto run =
      runShell({.homeURL = pages.url("/"),
                .afterSettle = {"document.getElementById('next').click()", Step::send(XInput::altLeft, true),
                                Step::send(XInput::altRight, true), Step::send(XInput::backButton, true),
                                Step::send(XInput::forwardButton, true)},
                .probeJS = kListMarked});
  ASSERT_FALSE(run.timedOut) << run.settles.size() << " settles";
  ASSERT_EQ(run.inputsNotSent, 0) << "the display has no XTest";
  const struct {
    const char* path;
    const char* probe;     // honor gone again
    StatusBarStyle style;  // theme read again
  } expected[] = {
      {"/", "home,next", StatusBarStyle::darkContent},           // the first load
      {"/second", "second,next", StatusBarStyle::lightContent},  // a link
      {"/", "home,next", StatusBarStyle::darkContent},           // Alt+Left
      {"/second", "second,next", StatusBarStyle::lightContent},  // Alt+Right
      {"/", "home,next", StatusBarStyle::darkContent},           // button 8
      {"/second", "second,next", StatusBarStyle::lightContent},  // button 9
  };
  ASSERT_EQ(run.settles.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(run.settles[i].url, pages.url(expected[i].path)) << i;
    EXPECT_EQ(run.settles[i].probe, expected[i].probe) << i;
    EXPECT_EQ(run.settles[i].style, expected[i].style) << i;
  }
}

// The zoom keys walk a browser's steps; Escape with nothing loading is left to the page.
TEST_F(Shell, ZoomKeysStepAndReset) {
  PageServer pages;
  pages.addPage("/", {"<!doctype html><p>crew</p>", ""});
  const struct {
    const char* key;
    double zoom;  // after the key
  } steps[] = {
      {"<Control>plus", 1.1}, {"<Control>equal", 1.25}, {"<Control>KP_Add", 1.5}, {"<Control>minus", 1.25},
      {"<Control>0", 1.0},    {"<Control>minus", 0.9},  {"Escape", 0.9},
  };
  ShellScript script{.homeURL = pages.url("/")};
  for (const auto& step : steps) script.afterSettle.push_back(Step::press(step.key, false));
  const auto run = runShell(script);
  ASSERT_EQ(run.settles.size(), std::size(steps) + 1);
  EXPECT_DOUBLE_EQ(run.settles[0].zoom, 1.0) << "a first launch shows the page at its own size";
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_DOUBLE_EQ(run.settles[i + 1].zoom, steps[i].zoom) << steps[i].key;
  EXPECT_EQ(run.keysPassedOn, std::vector<std::string>{"Escape"});
}

// Like a web app on the desktop: a new window for the site stays in the shell, one for another site
// goes to the browser, mail and phone links to their handlers; a plain link to another site loads.
TEST_F(Shell, LinksGoWhereADesktopWebAppSendsThem) {
  PageServer other;
  other.addPage("/", {"<!doctype html><p>another site</p>", ""});
  PageServer site;
  site.addPage("/", {"<!doctype html><a id='same' target='_blank' href='/second'>ours</a>"
                     "<a id='other' target='_blank' href='" +
                         other.url("/") +
                         "'>theirs</a>"
                         "<a id='mail' href='mailto:crew@example.com'>mail</a>"
                         "<a id='tel' href='tel:+8610123'>phone</a>",
                     ""});
  site.addPage("/second", {"<!doctype html><a id='plain' href='" + other.url("/") + "'>theirs</a>", ""});
  const auto click = [](const char* id) { return "document.getElementById('" + std::string(id) + "').click()"; };
  const auto run = runShell({.homeURL = site.url("/"),
                             .afterSettle = {Step::stay(click("other")), Step::stay(click("mail")),
                                             Step::stay(click("tel")), "window.open('/second')", click("plain")},
                             .until = [](const ShellRun& r) { return r.openedOnDesktop.size() >= 3; }});
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.settles.size(), 6u);
  const std::string expected[] = {site.url("/"), site.url("/"),       site.url("/"),
                                  site.url("/"), site.url("/second"), other.url("/")};
  for (std::size_t i = 0; i < run.settles.size(); ++i) EXPECT_EQ(run.settles[i].url, expected[i]) << i;
  EXPECT_EQ(run.finishedNavigations, 3) << "only the site's new window and the plain link load";
  EXPECT_EQ(run.openedOnDesktop, (std::vector<std::string>{other.url("/"), "mailto:crew@example.com", "tel:+8610123"}));
}

// The shell has nothing to ask the user with: notifications and location are refused at once.
TEST_F(Shell, PermissionRequestsAreDenied) {
  PageServer pages;
  pages.addPage("/", {"<!doctype html><script>"
                      "var out = [];"
                      "function report(what) { out.push(what);"
                      "  if (out.length == 2) location.href = '/done?' + out.sort().join(','); }"
                      "Notification.requestPermission().then(function(p) { report('notification:' + p); });"
                      "navigator.geolocation.getCurrentPosition(function() { report('location:granted'); },"
                      "  function(e) { report('location:' + (e.code == e.PERMISSION_DENIED ? 'denied' : e.code)); });"
                      "</script>",
                      ""});
  pages.addPage("/done", {"<!doctype html><p>done</p>", ""});
  const auto run = runShell({.homeURL = pages.url("/"), .afterSettle = {""}, .probeJS = "location.search"});
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.settles.size(), 2u);
  EXPECT_EQ(run.settles[1].probe, "?location:denied,notification:denied");
}

}  // namespace
}  // namespace vork::testing
