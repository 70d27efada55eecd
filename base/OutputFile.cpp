/*
 * Turns one write request into the route that fits what the path leads to. pathTarget settles the
 * kind first, and that alone decides: replace the file atomically, open the node and write into
 * it, write to a descriptor already held, or refuse. Writing in place opens the resolved path but
 * names the caller's path in its errors.
 */
#include "base/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/PathTarget.h"
#include "base/UniqueFd.h"
#include "base/WriteAll.h"

namespace vork {
namespace {

Result<> writeTo(int fd, const std::filesystem::path& shown, std::string_view bytes) {
  if (const auto written = writeAll(fd, bytes); !written)
    return fail(Error::failure("cannot write " + shown.string(), written.error().why));
  return {};
}

// Opens the node without waiting (a FIFO with no reader, a terminal line without carrier), then
// writes as any writer does: blocking while the reader is slow.
Result<> writeInPlace(const std::filesystem::path& node, const std::filesystem::path& shown, std::string_view bytes,
                      bool truncate) {
  // O_NOCTTY keeps a terminal opened here from becoming this process's controlling terminal.
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  const UniqueFd fd(::open(node.c_str(), flags));
  if (!fd) {
    // ENXIO is how a non-blocking, write-only open reports a FIFO without a reader.
    if (errno == ENXIO) return fail(Error::failure("cannot write " + shown.string(), "nobody reads from it"));
    return fail(Error::system("cannot open " + shown.string()));
  }
  // The flag served the open alone: left on, a write to a full pipe would fail with EAGAIN instead
  // of waiting. The other status flags are kept.
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
    return fail(Error::system("cannot write " + shown.string()));
  return writeTo(fd.get(), shown, bytes);
}

}  // namespace

Result<> writeOutputFile(const std::filesystem::path& path, std::string_view bytes, NewFileMode mode) {
  const PathTarget target = TRY(pathTarget(path));
  switch (target.kind) {
    case PathKind::missing:
    case PathKind::regular:
      return writeFileAtomically(target.path, bytes, mode);
    case PathKind::fifo:
    case PathKind::charDevice:
      return writeInPlace(target.path, path, bytes, false);
    case PathKind::descriptor: {
      // Opening the link anew would give a regular file a fresh offset of 0. With 100 bytes
      // already written through the descriptor, these bytes must land from 100 on.
      if (target.ownDescriptor >= 0) return writeTo(target.ownDescriptor, path, bytes);
      // Another process's open file: a regular one is rewritten from its start, as cp does.
      struct stat st {};
      // stat follows the link to the open file itself. If it fails, nothing is truncated and the
      // open below reports the trouble.
      const bool regular = ::stat(target.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      return writeInPlace(target.path, path, bytes, regular);
    }
    case PathKind::folder:
      return fail(Error::failure("cannot write " + path.string(), "it is a folder"));
    case PathKind::socket:
      return fail(Error::failure("cannot write " + path.string(), "it is a socket"));
    case PathKind::blockDevice:
      return fail(Error::failure("cannot write " + path.string(), "it is a block device"));
  }
  return fail(Error::failure("cannot write " + path.string()));
}

}  // namespace vork
