#pragma once

// What the desktop offers a web view's host: its handlers for addresses, its download folder.

#include <filesystem>
#include <functional>
#include <string>

#include "base/Error.h"

namespace vork::webview {

// Hands the address to the desktop: a web address to the default browser, mailto: to the mail
// program and so on. Returns at once; `done` runs later on the main thread, with an error that
// says why when the desktop could not open it.
void openWithDesktop(const std::string& uri, std::function<void(Result<>)> done);

// The folder the desktop names for downloads (xdg-user-dirs), or empty when it names none.
std::string desktopDownloadFolder();
std::filesystem::path homeFolder();

}  // namespace vork::webview
