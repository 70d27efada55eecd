#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/UniqueFd.h"

namespace vork::testing {

// A file whose bytes a test can change in place with nothing in its stat to show it: every page
// of a shared mapping is written once when the file is made, so later writes through the mapping
// take no page fault and stamp no time. To a server this is a rewrite within one timestamp tick,
// or an inode reused with the same size and times, made certain instead of likely.
class QuietFile {
 public:
  QuietFile(const std::filesystem::path& path, std::string_view bytes);
  ~QuietFile();
  QuietFile(const QuietFile&) = delete;
  QuietFile& operator=(const QuietFile&) = delete;

  void overwrite(std::size_t offset, std::string_view bytes);

 private:
  UniqueFd fd_;
  char* map_ = nullptr;
  std::size_t size_ = 0;
};

// What a stat of `path` tells a server about the file: device, inode, size, modification and
// change times, as one line.
std::string statLine(const std::filesystem::path& path);

// Counts the opens of the files in one folder, by name: whether a request read a file from disk or
// was answered from memory. The kernel queues an open's event before the open returns, so once a
// response has arrived, the opens that made it are already counted.
class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& folder);

  // How often `name` was opened since the last call (opens of other names are dropped).
  int opensOf(const std::string& name);

 private:
  UniqueFd inotify_;
};

}  // namespace vork::testing
