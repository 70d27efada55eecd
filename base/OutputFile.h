#pragma once

#include <filesystem>
#include <string_view>

#include "base/AtomicFile.h"
#include "base/Error.h"

namespace vork {

// Writes a command's output to the file a user named (`--output`), as cp and tee would, without
// ever putting a file where something else was:
// - a regular file, or a name not yet there, is replaced or made atomically (writeFileAtomically),
//   through any links that lead to it, which stay links;
// - a terminal, /dev/null or another character device, and a FIFO that somebody reads, are written
//   into in place; a FIFO that nobody reads is refused rather than waited for;
// - /dev/stdout, /dev/fd/N and other links to one of this process's descriptors are written to that
//   descriptor, at its offset; a link to another process's descriptor is opened and written in
//   place, as cp would;
// - a folder, a socket and a block device are refused.
Result<> writeOutputFile(const std::filesystem::path& path, std::string_view bytes,
                         NewFileMode mode = NewFileMode::ordinary);

}  // namespace vork
