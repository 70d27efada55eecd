/*
 * Writes a file by way of a uniquely named temporary beside it, renamed into place as the last
 * step. TempFile owns the descriptor and the name from creation on, so each early return closes
 * and unlinks through its destructor until markRenamed() turns the unlinking off.
 */
#include "site/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vork::site {
namespace {

// Takes the error by value: errno is read at the call, before TempFile's destructor can overwrite
// it.
std::string failure(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Closes the descriptor and removes the temporary file unless released after the rename.
class TempFile {
 public:
  TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  int close() {
    const int rc = ::close(fd_);
    // Forgotten even when close fails, so that the destructor cannot close a descriptor number
    // that another thread may have reused.
    fd_ = -1;
    return rc;
  }
  void markRenamed() { renamed_ = true; }

 private:
  int fd_;
  std::filesystem::path path_;
  bool renamed_ = false;
};

}  // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  // A sibling name keeps both on one file system, as rename requires.
  std::string pattern = path.string() + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return failure("cannot create a temporary file for", path, errno);
  TempFile temp(fd, std::filesystem::path(name.data()));

  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(temp.fd(), bytes.data() + done, bytes.size() - done);
    // Interrupted before writing anything; a short write instead advances done and loops for the
    // rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure("cannot write", temp.path(), errno);
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with mode 0600.
  if (::fchmod(temp.fd(), 0644) != 0) return failure("cannot set the mode of", temp.path(), errno);
  if (::fsync(temp.fd()) != 0) return failure("cannot flush", temp.path(), errno);
  if (temp.close() != 0) return failure("cannot close", temp.path(), errno);
  if (::rename(temp.path().c_str(), path.c_str()) != 0)
    return failure("cannot rename a temporary file to", path, errno);
  temp.markRenamed();
  return std::nullopt;
}

}  // namespace vork::site
