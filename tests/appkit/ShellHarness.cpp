#include "ShellHarness.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "Awaiting.h"
#include "LoadEvents.h"
#include "app/WebViewController.h"
#include "appkit/Application.h"
#include "appkit/Screen.h"
#include "appkit/ViewNative.h"
#include "appkit/Window.h"
#include "webview/WebView.h"

namespace vork::testing {

namespace {

struct Recorder {
  const ShellScript* script;
  ShellRun run;
  appkit::Application* application = nullptr;
  appkit::Window* window = nullptr;
  bool awaitingUntil = false;               // the run is over but for `until`
  bool awaitingErrorPage = false;           // the run is over once WebKit's error page has finished
  Awaiting awaiting{"the shell to start"};  // what the run waits for next, for a case's deadline
  // Ends the run, once `until` holds when the script has one; `now` ends it at once.
  void finish(bool now = false) {
    if (!now && script->until && !script->until(run)) {
      awaitingUntil = true;  // asked again whenever what it looks at changes
      awaiting.now("the case's own condition (until) to hold after the shell's last settle");
      return;
    }
    if (application) application->quit();
    application = nullptr;
    awaiting.now("the shell's application to end once told to quit");
  }
  // Something `until` may look at has changed: a page was handed to the desktop, a download ended.
  void untilMayHold() {
    if (awaitingUntil && script->until(run)) finish(true);
  }
};

// The shell's controller, watched: every call goes to the real one first.
class WatchedController : public app::WebViewController {
 public:
  WatchedController(std::string_view home, Recorder& recorder) : WebViewController(home), recorder_(recorder) {
    // Nothing is launched in a test: what would go to the desktop is recorded.
    setDesktopOpener([&recorder](const std::string& uri) {
      recorder.run.openedOnDesktop.push_back(uri);
      recorder.untilMayHold();
    });
  }

  void webViewDidFinishNavigation(webview::WebView& webView) override {
    WebViewController::webViewDidFinishNavigation(webView);
    ++recorder_.run.finishedNavigations;
    probe(webView);
  }

  void webViewDidFailNavigation(webview::WebView&, const std::string&) override {
    ++recorder_.run.failedNavigations;
    // WebKit goes on to load an error page for the failure: the run ends once that page has
    // finished, so that a finish wrongly reported for it would be counted.
    if (recorder_.script->stopOnFailure) {
      recorder_.awaitingErrorPage = true;
      recorder_.awaiting.now("WebKit's error page for the failed load to finish");
    }
  }

  void loadView() override {
    WebViewController::loadView();
    loads_ = std::make_unique<LoadEvents>(webView()->native().widget.get(), [this] {
      if (recorder_.awaitingErrorPage && loads_->errorPageFinished()) recorder_.finish(true);
    });
  }

  void downloadDidEnd(webview::WebView& webView, const std::filesystem::path& destination) override {
    WebViewController::downloadDidEnd(webView, destination);
    recorder_.untilMayHold();
  }

 private:
  // Evaluations on one view run in submission order: this completion comes after the theme
  // query's, so the style read here is the one that navigation produced.
  void probe(webview::WebView& webView) {
    auto self = std::static_pointer_cast<WatchedController>(shared_from_this());
    webView.evaluateJavaScript(recorder_.script->probeJS,
                               [self, &webView](const webview::ScriptResult& r) { self->settled(webView, r); });
  }

  void settled(webview::WebView& webView, const webview::ScriptResult& r) {
    Recorder& rec = recorder_;
    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(webView.native().widget.get()));
    int minimumWidth = 0, minimumHeight = 0;
    gtk_widget_measure(root, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(root, GTK_ORIENTATION_VERTICAL, -1, &minimumHeight, nullptr, nullptr, nullptr);
    rec.run.settles.push_back(
        {webView.currentURL(), r ? r->text : std::string(), preferredStatusBarStyle(), rec.window->colorScheme(),
         rec.window->showsHeaderBar(), webView.zoom(), rec.window->placement(), rec.window->subtitle(),
         gdk_surface_get_width(gtk_native_get_surface(GTK_NATIVE(root))),
         gdk_surface_get_height(gtk_native_get_surface(GTK_NATIVE(root))), minimumWidth, minimumHeight});
    const std::size_t n = rec.run.settles.size();
    if (n > rec.script->afterSettle.size()) return rec.finish();
    rec.awaiting.now("the shell's settle " + std::to_string(n + 1) + " of " +
                     std::to_string(rec.script->afterSettle.size() + 1) + " (settled last on " +
                     rec.run.settles.back().url + ")");
    const Step& step = rec.script->afterSettle[n - 1];
    if (!step.script.empty()) webView.evaluateJavaScript(step.script);
    if (!step.key.empty() && !rec.window->performKeyEquivalent(step.key)) rec.run.keysPassedOn.push_back(step.key);
    if (step.input && !sendThroughX(webView.native().widget.get(), *step.input)) ++rec.run.inputsNotSent;
    if (step.size) {
      // As a user would: out of the maximised state, then dragged to a size.
      auto* window = GTK_WINDOW(gtk_widget_get_root(webView.native().widget.get()));
      gtk_window_unmaximize(window);
      gtk_window_set_default_size(window, step.size->first, step.size->second);
    }
    if (!step.navigates) probe(webView);
  }

  Recorder& recorder_;
  std::unique_ptr<LoadEvents> loads_;  // WebKit's own account of the loads in the shell's view
};

class TestDelegate : public appkit::ApplicationDelegate {
 public:
  explicit TestDelegate(Recorder& recorder) : recorder_(recorder) {}
  Result<> applicationDidFinishLaunching(appkit::Application& application) override {
    recorder_.application = &application;
    window_ = std::make_shared<appkit::Window>(application, appkit::Screen::mainBounds());
    recorder_.window = window_.get();
    controller_ = std::make_shared<WatchedController>(recorder_.script->homeURL, recorder_);
    window_->setRootViewController(controller_);
    window_->makeKeyAndVisible();
    return {};
  }
  ~TestDelegate() override {
    recorder_.run.finalStyle = controller_ ? controller_->preferredStatusBarStyle() : appkit::StatusBarStyle{};
  }

 private:
  Recorder& recorder_;
  std::shared_ptr<appkit::Window> window_;
  std::shared_ptr<WatchedController> controller_;
};

}  // namespace

ShellRun runShell(const ShellScript& script) {
  Recorder recorder{&script, {}};
  recorder.awaiting.now("the shell's first settle, on " + script.homeURL);
  const guint limit = g_timeout_add_seconds(
      static_cast<guint>(script.timeLimit.count()),
      +[](gpointer data) -> gboolean {
        auto* rec = static_cast<Recorder*>(data);
        rec->run.timedOut = true;
        rec->finish(true);
        return G_SOURCE_REMOVE;
      },
      &recorder);
  recorder.run.application = appkit::applicationMain({"vork.mirtal.VORK.Test", script.windowMode},
                                                     [&] { return std::make_shared<TestDelegate>(recorder); });
  if (!recorder.run.timedOut) g_source_remove(limit);
  return recorder.run;
}

}  // namespace vork::testing
