#pragma once

// Runs the real shell (application, window, WebViewController, web view) on a page of the test's
// choosing and records what it saw after every finished navigation.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "XInput.h"
#include "appkit/Application.h"
#include "appkit/StatusBarStyle.h"
#include "appkit/Window.h"

namespace vork::testing {

// What the shell showed once a navigation had finished and both page scripts had run.
struct Settle {
  std::string url;
  std::string probe;  // the probe script's text result
  appkit::StatusBarStyle style;
  appkit::ColorScheme headerBar;
  bool headerBarShown = false;
  double zoom = 0;                                // the page's zoom level
  std::optional<appkit::WindowPlacement> window;  // the window's size and state
  std::string subtitle;                           // the header bar's second line
  int shownWidth = 0, shownHeight = 0;            // the window as laid out, in points
  int minimumWidth = 0, minimumHeight = 0;        // the least it can be
};

struct ShellRun {
  std::vector<Settle> settles;
  int finishedNavigations = 0;
  int failedNavigations = 0;
  appkit::StatusBarStyle finalStyle = appkit::StatusBarStyle::defaultStyle;
  bool timedOut = false;
  std::vector<std::string> openedOnDesktop;  // what the shell handed to the desktop, in order
  std::vector<std::string> keysPassedOn;     // keys the shell left to the page
  int inputsNotSent = 0;                     // X input the display could not take (no XTest)
  Result<> application;                      // an error when the application could not run
};

// What the test does after a settle: run a script in the page, press a key on the window, or
// resize the window as its user would.
struct Step {
  Step(const char* js) : script(js) {}
  Step(std::string js) : script(std::move(js)) {}
  static Step stay(std::string js) {  // a script after which no page loads
    Step s(std::move(js));
    s.navigates = false;
    return s;
  }
  static Step press(std::string accelerator, bool loadsAPage) {
    Step s("");
    s.key = std::move(accelerator);
    s.navigates = loadsAPage;
    return s;
  }
  // Keys or mouse buttons sent through the X server, as a user's are.
  static Step send(XInput input, bool loadsAPage) {
    Step s("");
    s.input = input;
    s.navigates = loadsAPage;
    return s;
  }
  static Step resize(int width, int height) {
    Step s("");
    s.size = {width, height};
    s.navigates = false;
    return s;
  }
  std::string script;
  std::string key;  // GTK accelerator syntax, e.g. "<Control>plus"
  std::optional<std::pair<int, int>> size;
  std::optional<XInput> input;
  // Whether a page load follows. When none does, the shell settles again right after the step.
  bool navigates = true;
};

struct ShellScript {
  std::string homeURL;
  // Run after each settle: after settle i, script i (clicking a link, say); the run ends after
  // as many settles as there are entries plus one, or at the first failed load when stopOnFailure.
  std::vector<Step> afterSettle;
  // Evaluated after the shell's own scripts, so it sees their effect; its text is recorded.
  std::string probeJS = "document.title";
  // Ends the run at the first failed load, once WebKit's error page for it has finished loading
  // (a failure that WebKit shows no page for, a stopped load, runs into the time limit instead).
  bool stopOnFailure = false;
  appkit::WindowMode windowMode = appkit::WindowMode::normal;
  std::chrono::seconds timeLimit{25};
  // When given, the run goes on after its last settle until this holds (a download to land,
  // a request to reach the desktop), or until the time limit. It is asked after the last settle
  // and again each time a download ends or a page goes to the desktop.
  std::function<bool(const ShellRun&)> until;
};

ShellRun runShell(const ShellScript& script);

}  // namespace vork::testing
