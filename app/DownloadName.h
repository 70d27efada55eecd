#pragma once

// Where a download lands: a name of its own in the user's download folder, never a path that
// leaves it, never an existing file overwritten.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vork::app {

enum class ResponseRoute {
  show,      // the view shows it
  download,  // saved to the download folder, never opened or run
};

// A response is a download when the view cannot show its type, or when the server says it is
// one (Content-Disposition: attachment, RFC 6266; the type token is case-insensitive).
ResponseRoute routeResponse(bool canShowType, std::string_view contentDisposition);

// The desktop's download folder when it names one (an absolute path), else ~/Downloads.
std::filesystem::path downloadFolder(std::string_view desktopFolder, const std::filesystem::path& home);

// The server's suggested name made safe as one file name: only its last path component, control
// characters replaced, no leading dots (no hidden files, no ".."), not longer than a file system
// takes; "download" when nothing is left.
std::string safeDownloadName(std::string_view suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext" … in `folder` that `taken` does not
// claim; none if thousands are.
std::optional<std::filesystem::path> uniqueDownloadPath(const std::filesystem::path& folder, std::string_view suggested,
                                                        const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace vork::app
