#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "appkit/View.h"
#include "webview/NavigationDelegate.h"
#include "webview/ScriptResult.h"
#include "webview/URLRequest.h"
#include "webview/WebsiteDataStore.h"

namespace vork::webview {

struct WebViewConfiguration {
  WebsiteDataStore websiteDataStore = WebsiteDataStore::defaultDataStore();
};

enum class Bounces {
  on,   // the toolkit's own overscroll effect
  off,  // scrolling stops hard at the content's edges
};

enum class BackForwardGestures {
  off,
  on,  // horizontal swipes, Alt+Left/Right and the mouse's back/forward buttons
};

// A web view on WebKitGTK. TLS errors always fail a load, and WebKit's process sandbox is left
// as WebKit sets it up (on).
class WebView final : public appkit::View {
 public:
  explicit WebView(const WebViewConfiguration& configuration);
  ~WebView() override;

  // The delegate is not owned and must outlive the web view or be reset to null first.
  void setNavigationDelegate(NavigationDelegate* delegate) { delegate_ = delegate; }

  void setBounces(Bounces bounces);
  void setBackForwardGestures(BackForwardGestures gestures);
  BackForwardGestures backForwardGestures() const;

  void load(const URLRequest& request);
  // Runs a script in the current page. The completion, when given, is called exactly once on
  // the main thread; evaluations on one view run in the order they were submitted.
  void evaluateJavaScript(std::string_view script, ScriptCompletion completion = {});

  void setBackgroundColor(Color color) override;
  std::string currentURL() const;
  void reload();
  // Reloads without the HTTP cache: every resource comes from the server again.
  void reloadBypassingCache();
  // Stops the load in progress; tells whether there was one.
  bool stopLoading();
  // The page's zoom: 1 is its own size.
  void setZoom(double zoom);
  double zoom() const;
  // Opens the print dialog for the page.
  void print();

  struct State;

 private:
  std::unique_ptr<State> state_;
  NavigationDelegate* delegate_ = nullptr;
  friend struct State;
};

}  // namespace vork::webview
