/*
 * Listens to a web view's load signals and keeps their names in order of arrival, so that a test
 * can search the history. Both signal handlers feed one recording function, which then calls the
 * optional callback.
 */
#include "LoadEvents.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <utility>

namespace vork::testing {
namespace {

const char* nameOf(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      return "started";
    case WEBKIT_LOAD_REDIRECTED:
      return "redirected";
    case WEBKIT_LOAD_COMMITTED:
      return "committed";
    case WEBKIT_LOAD_FINISHED:
      return "finished";
  }
  return "?";
}

}  // namespace

LoadEvents::LoadEvents(GtkWidget* webView, std::function<void()> changed)
    : view_(webView), changed_(std::move(changed)) {
  g_signal_connect_swapped(view_, "load-changed",
                           G_CALLBACK(+[](LoadEvents* self, WebKitLoadEvent event) { self->record(nameOf(event)); }),
                           this);
  g_signal_connect_swapped(view_, "load-failed", G_CALLBACK(+[](LoadEvents* self) -> gboolean {
                             self->record("failed");
                             return FALSE;  // WebKit's own handling (its error page) goes on
                           }),
                           this);
}

// Removes both handlers, which hold this object's address; the view must still exist here.
LoadEvents::~LoadEvents() { g_signal_handlers_disconnect_by_data(view_, this); }

void LoadEvents::record(const char* event) {
  events_.emplace_back(event);
  if (changed_) changed_();
}

// Each search starts where the last one stopped. For started, failed, finished the answer is
// false, as no load began after the failure; a further started and finished make it true. A search
// that finds nothing leaves the rest empty, giving false.
bool LoadEvents::errorPageFinished() const {
  const auto failed = std::find(events_.begin(), events_.end(), "failed");
  const auto started = std::find(failed, events_.end(), "started");
  return std::find(started, events_.end(), "finished") != events_.end();
}

}  // namespace vork::testing
