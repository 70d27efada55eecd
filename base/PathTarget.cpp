/*
 * Walks a path's symbolic links by hand, one per turn of the loop, so that it can stop at a link
 * that stands for an open descriptor instead of following it. Each turn looks at the current path
 * without following it: a missing name or anything but a link ends the walk, and so does a link in
 * a process's descriptor folder. The text of any other link becomes the next path.
 */
#include "base/PathTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vork {
namespace {

// As the kernel's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;

// The caller has ruled out links, so a socket is what remains after the other tests.
PathKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::regular;
  if (S_ISDIR(mode)) return PathKind::folder;
  if (S_ISFIFO(mode)) return PathKind::fifo;
  if (S_ISCHR(mode)) return PathKind::charDevice;
  if (S_ISBLK(mode)) return PathKind::blockDevice;
  return PathKind::socket;
}

// The whole text must be a number: "12" gives 12, while "12a", an empty text and a value too large
// for long give nothing.
std::optional<long> number(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The process whose descriptors `folder` (canonical) lists: /proc/PID/fd or /proc/PID/task/TID/fd.
std::optional<long> descriptorFolderOwner(const std::filesystem::path& folder) {
  // "/proc/812/fd" splits into "/", "proc", "812" and "fd". In "/proc/812/task/815/fd" the owner
  // is still part 2, the process 812 and not its thread 815.
  std::vector<std::string> parts;
  for (const auto& part : folder) parts.push_back(part.string());
  const bool processFd = parts.size() == 4 && parts[3] == "fd";
  const bool taskFd = parts.size() == 6 && parts[3] == "task" && number(parts[4]) && parts[5] == "fd";
  if (parts.size() < 4 || parts[0] != "/" || parts[1] != "proc" || !(processFd || taskFd)) return std::nullopt;
  return number(parts[2]);
}

}  // namespace

Result<PathTarget> pathTarget(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  // Turn 0 looks at the path itself and turn 40 at what the 40th link leads to, so a 41st link
  // ends in ELOOP.
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      // For a link to a name not there, this is the name it leads to, not the link.
      if (errno == ENOENT) return PathTarget{PathKind::missing, at};
      return fail(Error::system("cannot look at " + path.string()));
    }
    if (!S_ISLNK(st.st_mode)) return PathTarget{kindOf(st.st_mode), at};

    // The folder the link lies in, with its own links resolved: /dev/fd and /proc/self lead to
    // /proc/PID/fd.
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::canonical(at.has_parent_path() ? at.parent_path() : std::filesystem::path("."), ec);
    if (ec) return fail(Error::failure("cannot look at " + path.string(), ec.message()));
    if (const auto owner = descriptorFolderOwner(folder)) {
      const auto fd = number(at.filename().string());
      const bool own = *owner == static_cast<long>(::getpid()) && fd && *fd <= INT32_MAX;
      return PathTarget{PathKind::descriptor, folder / at.filename(), own ? static_cast<int>(*fd) : -1};
    }
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) return fail(Error::failure("cannot read the link " + at.string(), ec.message()));
    // A relative target counts from the link's real folder: if /a leads to /b/c, then "../x" read
    // from /a/link means /b/x.
    at = target.is_absolute() ? target : folder / target;
  }
  return fail(Error::system("cannot look at " + path.string(), ELOOP));
}

}  // namespace vork
