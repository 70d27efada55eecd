#include "host/tray/CardLaunch.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "base/Spawn.h"
#include "base/UniqueFd.h"
#include "host/cards/CardExit.h"

namespace vork::host {
namespace {

// What is kept of a card's standard error: its last line says why it ended.
constexpr std::size_t kErrorsKept = 4096;

// The last non-empty line of `text`.
std::string lastLine(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const auto newline = text.rfind('\n');
  return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

// What the card's exit status says of its failure (see CardExit).
CardTrouble troubleOf(int status) {
  if (status == static_cast<int>(CardExit::noDisplay)) return CardTrouble::noDisplay;
  if (status == static_cast<int>(CardExit::noDesktopLayer)) return CardTrouble::noDesktopLayer;
  return CardTrouble::ended;
}

}  // namespace

struct CardLaunch::Impl {
  std::filesystem::path program;
  Handlers handlers;
  // The card started here, until it has ended and been reaped, and what it said on stderr.
  Child started;
  guint startedSource = 0;
  UniqueFd errors;
  guint errorsSource = 0;
  std::string said;

  ~Impl() {
    for (const guint source : {startedSource, errorsSource})
      if (source != 0) g_source_remove(source);
  }

  // Takes in what has come down the pipe, keeping the end of it; false at its end or on an error.
  bool readErrors() {
    char buffer[1024];
    ssize_t n = 0;
    while ((n = ::read(errors.get(), buffer, sizeof buffer)) > 0) {
      said.append(buffer, static_cast<std::size_t>(n));
      if (said.size() > kErrorsKept) said.erase(0, said.size() - kErrorsKept);
    }
    return n < 0 && errno == EAGAIN;
  }

  void start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      handlers.failed(
          {CardTrouble::cannotStart, std::string("cannot start the desktop card: ") + std::strerror(errno)});
      return;
    }
    errors = UniqueFd(ends[0]);
    const UniqueFd errorsIn(ends[1]);
    // Only our end reads without waiting. The card's end stays blocking: a card that writes
    // faster than the tray reads must wait, not lose what it says (EAGAIN) and with it the line
    // that says why it ended.
    ::fcntl(errors.get(), F_SETFL, O_NONBLOCK);
    auto child =
        spawnChild({program.string(), "show", "--family", "small", "--desktop"},
                   SpawnSetup{.in = ChildStream::discarded, .errTo = errorsIn.get(), .mask = SignalMask::cleared});
    if (!child) {
      errors = UniqueFd();
      handlers.failed({CardTrouble::cannotStart, child.error().message()});
      return;
    }
    started = std::move(*child);
    said.clear();
    // Read as it comes, so that a card that says much never blocks on a full pipe.
    errorsSource = g_unix_fd_add(
        errors.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](int, GIOCondition, gpointer self) -> gboolean {
          auto& s = *static_cast<Impl*>(self);
          if (s.readErrors()) return G_SOURCE_CONTINUE;
          s.errorsSource = 0;
          return G_SOURCE_REMOVE;  // its end: the card has ended, or closed its stderr
        },
        this);
    startedSource = g_unix_fd_add(
        started.pidfd(), G_IO_IN,
        +[](int, GIOCondition, gpointer self) {
          static_cast<Impl*>(self)->startedEnded();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // The card started here has ended: it is reaped now, and when it failed the user hears why.
  void startedEnded() {
    startedSource = 0;
    const auto status = started.waitFor(std::chrono::milliseconds(0));
    started = Child();
    // What is left in the pipe came before the end.
    readErrors();
    if (errorsSource != 0) g_source_remove(errorsSource);
    errorsSource = 0;
    errors = UniqueFd();
    if (status && exitCode(*status) != 0) {
      const std::string line = lastLine(said);
      const int code = exitCode(*status);
      handlers.failed(
          {troubleOf(code), line.empty() ? "the desktop card ended with status " + std::to_string(code) : line});
    }
    handlers.ended();
  }
};

CardLaunch::CardLaunch(std::filesystem::path program, Handlers handlers) : impl_(std::make_unique<Impl>()) {
  impl_->program = std::move(program);
  impl_->handlers = std::move(handlers);
}

CardLaunch::~CardLaunch() = default;

bool CardLaunch::running() const { return static_cast<bool>(impl_->started); }

void CardLaunch::start() {
  if (!impl_->started) impl_->start();
}

void CardLaunch::stop() { impl_->started.signal(SIGTERM); }

}  // namespace vork::host
