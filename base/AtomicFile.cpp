#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/UniqueFd.h"

namespace vork {
namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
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

bool writeAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::string pattern = path.string() + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return failure("cannot create a temporary file for", path, errno);
  TempFile temp(std::move(fd), std::filesystem::path(name.data()));

  if (!writeAll(temp.fd().get(), bytes)) return failure("cannot write", temp.path(), errno);
  // mkstemp makes the file private.
  if (::fchmod(temp.fd().get(), 0644) != 0) return failure("cannot set the mode of", temp.path(), errno);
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
  return std::nullopt;
}

}  // namespace vork
