#pragma once

// Runs the real shell (application, window, WebViewController, web view) on a page of the test's
// choosing and records what it saw after every finished navigation.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appkit/Application.h"
#include "appkit/StatusBarStyle.h"

namespace vork::testing {

// What the shell showed once a navigation had finished and both page scripts had run.
struct Settle {
  std::string url;
  std::string probe;  // the probe script's text result
  appkit::StatusBarStyle style;
  appkit::ColorScheme headerBar;
  bool headerBarShown = false;
};

struct ShellRun {
  std::vector<Settle> settles;
  int finishedNavigations = 0;
  int failedNavigations = 0;
  appkit::StatusBarStyle finalStyle = appkit::StatusBarStyle::defaultStyle;
  bool timedOut = false;
  std::vector<std::string> openedOnDesktop;  // what the shell handed to the desktop, in order
};

// What the test does after a settle: run a script in the page.
struct Step {
  Step(const char* js) : script(js) {}
  Step(std::string js) : script(std::move(js)) {}
  static Step stay(std::string js) {  // a script after which no page loads
    Step s(std::move(js));
    s.navigates = false;
    return s;
  }
  std::string script;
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
  bool stopOnFailure = false;
  appkit::WindowMode windowMode = appkit::WindowMode::normal;
  std::chrono::seconds timeLimit{25};
  // When given, the run goes on after its last settle until this holds (a download to land,
  // a request to reach the desktop), or until the time limit.
  std::function<bool(const ShellRun&)> until;
};

ShellRun runShell(const ShellScript& script);

}  // namespace vork::testing
