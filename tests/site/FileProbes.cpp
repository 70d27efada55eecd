/*
 * Lets tests change a file's bytes behind an unchanged stat, print that stat as a comparable line,
 * and count opens through inotify. Setup failures throw, so a test never goes on with a half-made
 * probe.
 */
#include "FileProbes.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace vork::testing {

QuietFile::QuietFile(const std::filesystem::path& path, std::string_view bytes)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), size_(bytes.size()) {
  // O_TRUNC left the file empty, so it must grow before the copy: touching mapped pages past its
  // end raises SIGBUS. Empty input is refused because mmap rejects a zero length.
  if (!fd_ || bytes.empty() || ::ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0)
    throw std::runtime_error("cannot make " + path.string());
  void* map = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
  if (map == MAP_FAILED) throw std::runtime_error("cannot map " + path.string());
  map_ = static_cast<char*>(map);
  // Written through the mapping, so that every page takes its one write fault (and time stamp) now.
  std::memcpy(map_, bytes.data(), size_);
}

QuietFile::~QuietFile() { ::munmap(map_, size_); }

void QuietFile::overwrite(std::size_t offset, std::string_view bytes) {
  // Subtracting avoids the overflow that offset + length could have. With size 10 and offset 8,
  // two bytes fit and three throw.
  if (offset > size_ || bytes.size() > size_ - offset) throw std::out_of_range("QuietFile::overwrite");
  std::memcpy(map_ + offset, bytes.data(), bytes.size());
}

std::string statLine(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "<missing>";
  auto time = [](const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
  return "device " + std::to_string(st.st_dev) + " inode " + std::to_string(st.st_ino) + " size " +
         std::to_string(st.st_size) + " modified " + time(st.st_mtim) + " changed " + time(st.st_ctim);
}

OpenWatch::OpenWatch(const std::filesystem::path& folder) : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (!inotify_ || ::inotify_add_watch(inotify_.get(), folder.c_str(), IN_OPEN) < 0)
    throw std::runtime_error("cannot watch " + folder.string());
}

int OpenWatch::opensOf(const std::string& name) {
  int opens = 0;
  // Room for many events per read; a buffer too small for the next event would make read fail.
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
    if (n <= 0) return opens;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // len is 0 for events on the folder itself, which carry no name. The name is NUL-padded, so
      // the comparison stops before the padding.
      if (event->len > 0 && name == event->name) ++opens;
      // Records vary in length: header plus padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace vork::testing
