#include "host/tray/TrayIconSet.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

#include "base/UniqueFd.h"
#include "cardview/Renderer.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

// The bytes of every crew's pixmaps, crew by crew in the rotation's order, size by size.
std::size_t setBytes() {
  std::size_t total = 0;
  for (const int size : kTrayIconSizes) total += static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
  return total * ShiftData::pat.size();
}

TrayIconSet drawHere() {
  const cardview::Renderer renderer;
  TrayIconSet set;
  for (const std::string_view crew : ShiftData::pat) set.emplace(std::string(crew), trayPixmaps(renderer, crew));
  return set;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void drawInChild(int out) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  bool written = true;
  try {
    const TrayIconSet set = drawHere();
    for (const std::string_view crew : ShiftData::pat)
      for (const TrayPixmap& p : set.find(crew)->second)
        written = written && writeAll(out, p.argb.data(), p.argb.size());
  } catch (...) {
    written = false;
  }
  ::_exit(written ? 0 : 1);
}

// What the child wrote, when it wrote all of it and ended well.
std::optional<std::vector<std::uint8_t>> drawnApart() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    readEnd = UniqueFd();
    drawInChild(writeEnd.get());
  }
  writeEnd = UniqueFd();
  std::vector<std::uint8_t> bytes(setBytes() + 1);  // one more: a child that writes too much is wrong
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(readEnd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != setBytes() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace

TrayIconSet drawTrayIconsApart() {
  const auto bytes = drawnApart();
  if (!bytes) return drawHere();
  TrayIconSet set;
  std::size_t at = 0;
  for (const std::string_view crew : ShiftData::pat) {
    std::vector<TrayPixmap>& icon = set[std::string(crew)];
    for (const int size : kTrayIconSizes) {
      const std::size_t length = static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
      const auto first = bytes->begin() + static_cast<std::ptrdiff_t>(at);
      icon.push_back({size, size, std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(length))});
      at += length;
    }
  }
  return set;
}

}  // namespace vork::host
