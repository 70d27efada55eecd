/*
 * Asks GTK to open addresses and GLib for the user's folders. Opening is asynchronous: the outcome
 * reaches the caller through a heap-allocated Call.
 */
#include "webview/Desktop.h"

#include <gtk/gtk.h>

#include <memory>

#include "base/Handles.h"

namespace vork::webview {

void openWithDesktop(const std::string& uri, std::function<void(Result<>)> done) {
  struct Call {
    std::string uri;
    std::function<void(Result<>)> done;
  };
  gtk_show_uri_full(
      nullptr, uri.c_str(), GDK_CURRENT_TIME, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        // Takes back ownership of the Call, which had to outlive openWithDesktop, and frees it on
        // both paths after done has run.
        const std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* raw = nullptr;
        if (gtk_show_uri_full_finish(nullptr, result, &raw)) {
          call->done({});
          return;
        }
        const auto error = adoptUnique(raw);
        call->done(fail(Error::failure("the desktop cannot open " + call->uri,
                                       error && error->message ? error->message : "no handler")));
      },
      new Call{uri, std::move(done)});
}

std::string desktopDownloadFolder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib returns null when no folder is configured, and a std::string must not be built from null.
  return folder ? folder : "";
}

std::filesystem::path homeFolder() { return g_get_home_dir(); }

}  // namespace vork::webview
