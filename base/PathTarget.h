#pragma once

#include <filesystem>

#include "base/Error.h"

namespace vork {

// What a path names once its symbolic links are followed.
enum class PathKind {
  missing,  // nothing there yet (a plain path, or a link to a name that does not exist)
  regular,  // a regular file
  folder,
  fifo,
  charDevice,   // /dev/null, a terminal
  blockDevice,  // a disk
  socket,
  descriptor,  // a link in /proc/PID/fd (what /dev/stdout and /dev/fd/N lead to): an open file
};

struct PathTarget {
  PathKind kind = PathKind::missing;
  // Where the links lead: the file to replace or create for `missing` and `regular`, the link in
  // /proc/PID/fd itself for `descriptor`, else the node.
  std::filesystem::path path;
  // For `descriptor`: the descriptor's number when it is one of this process's own, else -1.
  int ownDescriptor = -1;
};

// Follows `path`'s links one at a time, as open(2) would, and says what they lead to. A link in
// /proc/PID/fd is not followed: its text ("pipe:[123]", a deleted file's old name) is no path.
// Fails when the path cannot be looked at (a folder on the way that is not one, no permission, a
// loop of links).
Result<PathTarget> pathTarget(const std::filesystem::path& path);

}  // namespace vork
