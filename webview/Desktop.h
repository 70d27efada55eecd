#pragma once

// What the desktop offers a web view's host: its handlers for addresses, its download folder.

#include <filesystem>
#include <string>

namespace vork::webview {

// Hands the address to the desktop: a web address to the default browser, mailto: to the mail
// program and so on. Returns at once; a failure is reported on stderr, in one line.
void openWithDesktop(const std::string& uri);

// The folder the desktop names for downloads (xdg-user-dirs), or empty when it names none.
std::string desktopDownloadFolder();
std::filesystem::path homeFolder();

}  // namespace vork::webview
