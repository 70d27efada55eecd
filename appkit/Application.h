#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Error.h"

namespace vork::appkit {

// How windows are presented: a normal window that fills the screen's work area with its header
// bar showing, or full screen without any (kiosk and phone use).
enum class WindowMode {
  normal,
  fullscreen,
};

struct LaunchOptions {
  std::string applicationId;  // reverse-DNS, matches the desktop entry's file name
  WindowMode windowMode = WindowMode::normal;
};

class Application;

// The object that the application hands control to once it is running.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // Called once, on the main thread, as soon as the toolkit has its display and before the
  // application registers with the session or has a window: for work that may start early, so
  // that it runs while the rest of the launch does (a web view starts its web process here). A
  // start that finds the application already running on the session, and hands over to it, gets
  // no call at all. An error ends the application, and applicationMain returns it.
  virtual Result<> applicationWillFinishLaunching(Application&) { return {}; }
  // Called once, on the main thread, when the application has started; the delegate creates
  // and shows its window here. An error ends the application, and applicationMain returns it.
  virtual Result<> applicationDidFinishLaunching(Application& application) = 0;
};

// The running application: the toolkit's main loop and the windows it keeps alive.
class Application {
 public:
  struct Native;
  explicit Application(Native& native, const LaunchOptions& options) : native_(native), options_(options) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  WindowMode windowMode() const { return options_.windowMode; }
  // Ends the main loop; applicationMain then returns.
  void quit();

  Native& native() const { return native_; }

 private:
  Native& native_;
  LaunchOptions options_;
};

using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// Starts the toolkit, creates the delegate when the application is activated, and runs the main
// loop until the last window closes (or quit). An error when there is no display to open, when the
// application cannot register, or when the delegate's launch failed; what becomes of it (a message,
// an exit status) is the program's business. The delegate lives until this returns. Command-line
// arguments are the caller's business too: parse them first.
Result<> applicationMain(const LaunchOptions& options, const DelegateFactory& makeDelegate);

template <class Delegate>
Result<> applicationMain(const LaunchOptions& options) {
  return applicationMain(options, [] { return std::make_shared<Delegate>(); });
}

}  // namespace vork::appkit
