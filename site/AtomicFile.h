#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vork::site {

// Replaces `path` with `bytes` so that a reader sees either the old file or the whole new one,
// never a part: the bytes go to a temporary file in the same folder, which is flushed to disk and
// then renamed over `path`. The file is left readable by everyone (mode 0644), as a web server
// running under another user must read it. On failure the old file is untouched, no temporary file
// remains, and the result says what went wrong.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vork::site
