#pragma once

#include <filesystem>

namespace vork::webview {

// Where a web view keeps what outlives the process: cookies, local storage and other website
// data in dataDirectory, the HTTP cache in cacheDirectory.
struct WebsiteDataStore {
  std::filesystem::path dataDirectory;
  std::filesystem::path cacheDirectory;

  // The app's persistent store: $XDG_DATA_HOME/VORK and $XDG_CACHE_HOME/VORK (XDG defaults
  // ~/.local/share and ~/.cache).
  static WebsiteDataStore defaultDataStore();
  std::filesystem::path cookieFile() const { return dataDirectory / "cookies.sqlite"; }
};

}  // namespace vork::webview
