#include "webview/Desktop.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "base/Handles.h"

namespace vork::webview {

void openWithDesktop(const std::string& uri) {
  auto* owned = new std::string(uri);
  gtk_show_uri_full(
      nullptr, uri.c_str(), GDK_CURRENT_TIME, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::string> what(static_cast<std::string*>(data));
        GError* raw = nullptr;
        if (!gtk_show_uri_full_finish(nullptr, result, &raw)) {
          const auto error = adoptUnique(raw);
          std::fprintf(stderr, "VORK: the desktop cannot open %s: %s\n", what->c_str(),
                       error && error->message ? error->message : "no handler");
        }
      },
      owned);
}

std::string desktopDownloadFolder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : "";
}

std::filesystem::path homeFolder() { return g_get_home_dir(); }

}  // namespace vork::webview
