#include "base/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/UniqueFd.h"

namespace vork {
namespace {

Error notRegular(const std::filesystem::path& file) {
  return Error::failure("cannot read " + file.string(), "it is not a regular file");
}

}  // namespace

Result<std::optional<std::string>> readUserFile(const std::filesystem::path& file, std::size_t maxBytes) {
  // Looked at before it is opened: opening a device can act (a tape rewinds, a watchdog arms),
  // and opening a FIFO waits for a writer.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return fail(Error::system("cannot read " + file.string()));
  }
  if (!S_ISREG(st.st_mode)) return fail(notRegular(file));
  // Without waiting all the same, should something else have been put at the name meanwhile.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    return fail(Error::system("cannot read " + file.string()));
  }
  if (::fstat(fd.get(), &st) != 0) return fail(Error::system("cannot read " + file.string()));
  if (!S_ISREG(st.st_mode)) return fail(notRegular(file));

  std::string bytes;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Error::system("cannot read " + file.string()));
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
      return fail(
          Error::failure("cannot read " + file.string(), "it is larger than " + std::to_string(maxBytes) + " bytes"));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vork
