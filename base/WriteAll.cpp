#include "base/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace vork {

Result<> writeAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Error::system("cannot write"));
    // A write(2) of a non-empty buffer that takes nothing and reports no error: nothing more fits.
    if (n == 0) return fail(Error::system("cannot write", ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace vork
