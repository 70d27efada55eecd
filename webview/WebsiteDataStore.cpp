/*
 * Derives the app's persistent data and cache paths from GLib's user directories, creating nothing
 * on disk.
 */
#include "webview/WebsiteDataStore.h"

#include <glib.h>

namespace vork::webview {

WebsiteDataStore WebsiteDataStore::defaultDataStore() {
  const std::filesystem::path data = g_get_user_data_dir();
  const std::filesystem::path cache = g_get_user_cache_dir();
  return {data / "VORK", cache / "VORK"};
}

}  // namespace vork::webview
