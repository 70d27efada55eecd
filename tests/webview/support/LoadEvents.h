#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace vork::testing {

// What WebKit itself tells of the loads in one web view (the widget of a WebKitWebView), in order:
// "started", "redirected", "committed", "finished" (load-changed) and "failed" (load-failed). The
// code under test reports its own reading of these; a test compares the two, or waits on WebKit's.
class LoadEvents {
 public:
  // `changed`, when given, is called after each event is recorded.
  explicit LoadEvents(GtkWidget* webView, std::function<void()> changed = {});
  ~LoadEvents();
  LoadEvents(const LoadEvents&) = delete;
  LoadEvents& operator=(const LoadEvents&) = delete;

  const std::vector<std::string>& all() const { return events_; }
  // Whether, after a failed load, WebKit's error page for it has finished loading: a load that
  // started after the failure has finished. Until then that page's load may still be reported.
  bool errorPageFinished() const;

 private:
  void record(const char* event);

  GtkWidget* view_;
  std::function<void()> changed_;
  std::vector<std::string> events_;
};

}  // namespace vork::testing
