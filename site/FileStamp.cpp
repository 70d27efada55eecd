/*
 * Reduces a file's stat to a comparable stamp and judges from two such stamps whether a read can
 * be kept. stampBeneath checks the path text before touching the disk, then shares stampOf with
 * callers that already hold a stat.
 */
#include "site/FileStamp.h"

#include <fcntl.h>

#include <algorithm>
#include <string_view>

namespace vork::site {
namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether `t` lies at least kSettleTime before `now`; a time in the future never does.
bool settledBy(const timespec& t, const timespec& now) {
  // With now at 10.5 s the limit second is 8: a time of 8.4 s is settled, 8.6 s is not.
  const time_t limit = now.tv_sec - static_cast<time_t>(kSettleTime.count());
  return t.tv_sec < limit || (t.tv_sec == limit && t.tv_nsec <= now.tv_nsec);
}

bool climbs(std::string_view relative) {
  // Only a whole ".." segment counts, so "a..b" passes; the last segment of "a/.." is examined
  // too.
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    if (relative.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& o) const {
  return device == o.device && inode == o.inode && size == o.size && sameTime(modified, o.modified) &&
         sameTime(changed, o.changed);
}

std::optional<FileStamp> stampOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::optional<FileStamp> stampBeneath(int rootFd, const std::string& relative) {
  // A NUL would cut the path short at c_str(), stamping a different name.
  if (rootFd < 0 || relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos ||
      climbs(relative))
    return std::nullopt;
  struct stat st {};
  if (::fstatat(rootFd, relative.c_str(), &st, 0) != 0) return std::nullopt;
  return stampOf(st);
}

bool provenWhole(const FileRead& read, std::size_t bytes, timespec readStart) {
  return read.before == read.after && bytes == static_cast<std::size_t>(read.after.size) &&
         settledBy(read.after.modified, readStart) && settledBy(read.after.changed, readStart);
}

}  // namespace vork::site
