#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/PathTarget.h"
#include "base/UniqueFd.h"
#include "base/WriteAll.h"

namespace vork {
namespace {

std::unexpected<Error> failure(std::string_view what, const std::filesystem::path& path, int error) {
  return fail(Error::system(std::string(what) + " " + path.string(), error));
}

// The temporary file: removed when it goes, unless it was renamed into place.
class TempFile {
 public:
  TempFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    fd_.close();
    if (!renamed_) ::unlink(path_.c_str());
  }
  UniqueFd& fd() { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void markRenamed() { renamed_ = true; }

 private:
  UniqueFd fd_;
  std::filesystem::path path_;
  bool renamed_ = false;
};

// Opens a new file beside `path`, named `path`.tmp-XXXXXX, with `mode` for open(2), so that the
// kernel takes the umask and the folder's default ACL into account as for any new file (mkstemp
// would always make it 0600). The name is filled in on success.
UniqueFd createTemp(const std::filesystem::path& path, mode_t mode, std::string& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return UniqueFd();
    name = path.string() + ".tmp-";
    for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

}  // namespace

Result<> writeFileAtomically(const std::filesystem::path& given, std::string_view bytes, NewFileMode mode) {
  // Only a regular file is replaced, never what else may stand at the name (a device, a FIFO, a
  // folder); a link is followed to the file it names, and stays a link.
  const PathTarget target = TRY(pathTarget(given));
  if (target.kind != PathKind::missing && target.kind != PathKind::regular)
    return fail(Error::failure("cannot write " + given.string(), "it is not a regular file"));
  const std::filesystem::path& path = target.path;
  struct stat existing {};
  const bool exists = target.kind == PathKind::regular && ::stat(path.c_str(), &existing) == 0;
  // The replacement of an existing file starts private and takes that file's mode before any byte
  // is written, so that its contents are never readable by more users than the old file's.
  const mode_t createMode = exists || mode == NewFileMode::ownerOnly ? 0600 : 0666;
  std::string name;
  UniqueFd fd = createTemp(path, createMode, name);
  if (!fd) return failure("cannot create a temporary file for", path, errno);
  TempFile temp(std::move(fd), std::filesystem::path(name));

  if (exists && ::fchmod(temp.fd().get(), existing.st_mode & 0777) != 0)
    return failure("cannot set the mode of", temp.path(), errno);
  if (const auto written = writeAll(temp.fd().get(), bytes); !written)
    return fail(Error::failure("cannot write " + temp.path().string(), written.error().why));
  if (::fsync(temp.fd().get()) != 0) return failure("cannot flush", temp.path(), errno);
  if (temp.fd().close() != 0) return failure("cannot close", temp.path(), errno);
  if (::rename(temp.path().c_str(), path.c_str()) != 0)
    return failure("cannot rename a temporary file to", path, errno);
  temp.markRenamed();

  // The rename lives in the folder: until the folder is flushed, a power cut can bring back the
  // old name (or no file at all) even though the data blocks are on disk.
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return failure("cannot open the folder of", path, errno);
  if (::fsync(dir.get()) != 0) return failure("cannot flush the folder of", path, errno);
  return {};
}

}  // namespace vork
