#include "host/cards/CardInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "base/WriteAll.h"

namespace vork::host {
namespace {

// Unset and empty come out alike, so callers test only for empty.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A display's name as part of a file name: anything but letters, digits and . _ - : becomes _ (a
// Wayland display given as a path has slashes).
std::string fileNamePart(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == ':';
    out += plain ? c : '_';
  }
  return out;
}

// X11's display name without its screen: ":0.0" and ":0" are one display.
std::string_view withoutScreen(std::string_view display) {
  // The dot is searched from the last colon on, so dots in a host name stay: "box.lan:0.1" becomes
  // "box.lan:0".
  const auto colon = display.rfind(':');
  const auto dot = display.find('.', colon == std::string_view::npos ? 0 : colon);
  return dot == std::string_view::npos ? display : display.substr(0, dot);
}

// The pid written in the file, when one is.
std::optional<pid_t> pidIn(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(text, text + n, pid);
  if (error != std::errc{} || pid <= 0) return std::nullopt;
  return pid;
}

// The card that holds the lock on `fd`'s file. Until it has written its own pid the file is empty,
// or still names the card before it, which has ended: either way it is starting.
Result<ProcessState> holderOf(int fd) {
  const auto pid = pidIn(fd);
  if (!pid) return StartingProcess{};
  auto state = TRY(watchProcess(*pid));
  if (std::holds_alternative<NoProcess>(state)) return StartingProcess{};
  return state;
}

bool isRegular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> cardDisplayKey() {
  // The prefix keeps a Wayland and an X11 display of the same name on separate files.
  if (const auto wayland = environment("WAYLAND_DISPLAY"); !wayland.empty()) return "wayland-" + fileNamePart(wayland);
  if (const auto x11 = environment("DISPLAY"); !x11.empty()) return "x11-" + fileNamePart(withoutScreen(x11));
  return std::nullopt;
}

std::filesystem::path cardInstanceFile(const std::string& displayKey) {
  const std::filesystem::path runtime(environment("XDG_RUNTIME_DIR"));
  // An unset variable gives an empty path, which is not absolute either; runningCard takes the
  // empty result for no card.
  if (!runtime.is_absolute()) return {};
  return runtime / "VORKWidget" / ("desktop-card-" + displayKey);
}

Result<ProcessState> runningCard(const std::filesystem::path& file) {
  if (file.empty()) return NoProcess{};
  // Without waiting, and only a regular file: a FIFO put there holds no card's lock.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || !isRegular(fd.get())) return NoProcess{};
  // A lock this look can take is nobody's: no card runs.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return NoProcess{};
  if (errno != EWOULDBLOCK) return NoProcess{};
  return holderOf(fd.get());
}

Result<std::variant<CardClaim, ProcessState>> CardClaim::claim(const std::filesystem::path& file) {
  // The folder is the user's own, as the runtime folder is.
  if (::mkdir(file.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
    return fail(Error::system("cannot make " + file.parent_path().string()));
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd) return fail(Error::system("cannot open " + file.string()));
  if (!isRegular(fd.get())) return fail(Error::failure("cannot use " + file.string(), "it is not a regular file"));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return fail(Error::system("cannot lock " + file.string()));
    return TRY(holderOf(fd.get()));
  }
  if (::ftruncate(fd.get(), 0) != 0) return fail(Error::system("cannot write " + file.string()));
  if (const auto written = writeAll(fd.get(), std::to_string(::getpid()) + "\n"); !written)
    return fail(Error::failure("cannot write " + file.string(), written.error().why));
  return CardClaim(std::move(fd));
}

}  // namespace vork::host
