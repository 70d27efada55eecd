#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vork {

// Replaces `path` with `bytes` so that a reader sees either the old file or the whole new one,
// never a part, and so that a power cut after the call returned loses neither: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over `path`, and then
// the folder itself is flushed so that the new name is on disk too. The file is left readable by
// everyone (mode 0644): a card is an ordinary picture, and a web server running as another user
// must read a site's documents. On failure no temporary file remains and the result says what went
// wrong; the old file is untouched unless only the final flush of the folder failed.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vork
