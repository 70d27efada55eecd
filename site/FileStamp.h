#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vork::site {

// A regular file as its stat shows it: which file (device and inode), how long, and when its
// bytes and its inode last changed. Equal stamps do not prove equal bytes on their own: within one
// timestamp tick a file can change, or a new file take a freed inode, and stamp as before.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& o) const;
};

// Nothing for anything but a regular file.
std::optional<FileStamp> stampOf(const struct stat& st);

// The stamp of what `relative` names beneath the folder `rootFd`, links followed as a request
// would follow them. Nothing for a path that is empty, absolute or has a ".." segment: those would
// look at something other than the file beneath the folder, whatever the folder holds.
std::optional<FileStamp> stampBeneath(int rootFd, const std::string& relative);

// A file's stamps before and after its bytes were read through one open descriptor.
struct FileRead {
  FileStamp before;
  FileStamp after;
};

// How long a file must have been left alone before its bytes may be kept: longer than the
// coarsest timestamp tick (one second) with room to spare, so that no later change can stamp the
// file with the same times.
constexpr std::chrono::seconds kSettleTime{2};

// Whether `bytes` read through `read`, starting at `readStart` (the real-time clock), are proven
// the whole file as it still is: the same stamp before and after, every byte of it, and no change
// (to the bytes, or to the inode, as a copy tool that sets an old modification time makes) within
// kSettleTime of the start.
bool provenWhole(const FileRead& read, std::size_t bytes, timespec readStart);

}  // namespace vork::site
