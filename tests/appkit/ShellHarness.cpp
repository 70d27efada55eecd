#include "ShellHarness.h"

#include <gtk/gtk.h>

#include <memory>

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
  guint failTimer = 0;
  guint untilTimer = 0;
  // Ends the run, once `until` holds when the script has one; `now` ends it at once.
  void finish(bool now = false) {
    if (!now && script->until && !script->until(run)) {
      if (!untilTimer)
        untilTimer = g_timeout_add(
            50,
            +[](gpointer data) -> gboolean {
              auto* rec = static_cast<Recorder*>(data);
              if (!rec->script->until(rec->run)) return G_SOURCE_CONTINUE;
              rec->untilTimer = 0;
              rec->finish(true);
              return G_SOURCE_REMOVE;
            },
            this);
      return;
    }
    if (application) application->quit();
    application = nullptr;
  }
};

// The shell's controller, watched: every call goes to the real one first.
class WatchedController : public app::WebViewController {
 public:
  WatchedController(std::string_view home, Recorder& recorder) : WebViewController(home), recorder_(recorder) {
    // Nothing is launched in a test: what would go to the desktop is recorded.
    setDesktopOpener([&recorder](const std::string& uri) { recorder.run.openedOnDesktop.push_back(uri); });
  }

  void webViewDidFinishNavigation(webview::WebView& webView) override {
    WebViewController::webViewDidFinishNavigation(webView);
    ++recorder_.run.finishedNavigations;
    probe(webView);
  }

  void webViewDidFailNavigation(webview::WebView&, const std::string&) override {
    ++recorder_.run.failedNavigations;
    if (!recorder_.script->stopOnFailure) return;
    // Give WebKit time to finish its error page, so a wrongly reported finish would be seen.
    if (recorder_.failTimer) return;
    recorder_.failTimer = g_timeout_add(
        800,
        +[](gpointer data) -> gboolean {
          auto* rec = static_cast<Recorder*>(data);
          rec->failTimer = 0;
          rec->finish(true);
          return G_SOURCE_REMOVE;
        },
        &recorder_);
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
    rec.run.settles.push_back({webView.currentURL(), r ? r->text : std::string(), preferredStatusBarStyle(),
                               rec.window->colorScheme(), rec.window->showsHeaderBar(), webView.zoom(),
                               rec.window->placement()});
    const std::size_t n = rec.run.settles.size();
    if (n > rec.script->afterSettle.size()) return rec.finish();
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
  if (recorder.failTimer) g_source_remove(recorder.failTimer);
  if (recorder.untilTimer) g_source_remove(recorder.untilTimer);
  return recorder.run;
}

}  // namespace vork::testing
