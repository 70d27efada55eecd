#pragma once

#include <filesystem>
#include <string_view>

#include "base/Error.h"

namespace vork {

// Who may read a file that the writer creates. A file that is already there keeps its own mode
// whatever this says: a user who made a calendar feed private, or a site's document readable by a
// web server's group, finds it so after the next write.
enum class NewFileMode {
  ordinary,   // 0666 less the umask (and the folder's default ACL), as any program's new file
  ownerOnly,  // 0600 less the umask: private state (a window's place, a card's position)
};

// Replaces the regular file `path` (or the one its links lead to; the links stay) with `bytes`, or
// makes it, so that a reader sees either the old file or the whole new one,
// never a part, and so that a power cut after the call returned loses neither: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over `path`, and then
// the folder itself is flushed so that the new name is on disk too. On failure no temporary file
// remains and the error says what went wrong; the old file is untouched unless only the final
// flush of the folder failed. Anything but a regular file at the name is refused, never replaced.
Result<> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                             NewFileMode mode = NewFileMode::ordinary);

}  // namespace vork
