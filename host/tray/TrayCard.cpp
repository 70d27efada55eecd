#include "host/tray/TrayCard.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/Handles.h"
#include "base/Spawn.h"
#include "base/UniqueFd.h"
#include "host/cards/CardInstance.h"

namespace vork::host {
namespace {

// What the tray keeps of a card's standard error: its last line says why it ended.
constexpr std::size_t kErrorsKept = 4096;

// The last non-empty line of `text`.
std::string lastLine(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const auto newline = text.rfind('\n');
  return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

}  // namespace

struct TrayCard::Impl {
  std::filesystem::path program;
  Handlers handlers;
  std::filesystem::path file;  // the display's instance file; empty without a runtime folder
  Ref<GFileMonitor> monitor;

  // The card that runs, watched through a pidfd until it ends.
  pid_t watchedPid = 0;
  UniqueFd watchedFd;
  guint watchedSource = 0;

  // The card this tray started, until it has ended and been reaped, and what it said on stderr.
  Child started;
  guint startedSource = 0;
  UniqueFd errors;
  guint errorsSource = 0;
  std::string said;

  ~Impl() {
    for (const guint source : {watchedSource, startedSource, errorsSource})
      if (source != 0) g_source_remove(source);
    if (monitor) g_signal_handlers_disconnect_by_data(monitor.get(), this);
  }

  // The card that holds the instance file; one whose pidfd cannot be had still holds it.
  ProcessState holder() const {
    auto state = runningCard(file);
    if (!state) return StartingProcess{};
    return std::move(*state);
  }

  // Looks at the instance file again: a card that has taken it is watched until it ends.
  void follow() {
    auto state = holder();
    auto* running = std::get_if<RunningProcess>(&state);
    if (running && running->pid != watchedPid) {
      unwatch();
      UniqueFd fd = std::move(running->pidfd);
      {
        watchedPid = running->pid;
        watchedSource = g_unix_fd_add(
            fd.get(), G_IO_IN,
            +[](int, GIOCondition, gpointer self) {
              auto& s = *static_cast<Impl*>(self);
              s.watchedSource = 0;
              s.unwatch();
              s.handlers.changed();
              return G_SOURCE_REMOVE;
            },
            this);
        watchedFd = std::move(fd);
      }
    }
    handlers.changed();
  }

  void unwatch() {
    if (watchedSource != 0) g_source_remove(watchedSource);
    watchedSource = 0;
    watchedFd = UniqueFd();
    watchedPid = 0;
  }

  void watchFolder() {
    if (file.empty()) return;
    // The folder is made here if no card has made it yet, so that the first card is seen too.
    ::mkdir(file.parent_path().c_str(), 0700);
    const auto folder = Ref<GFile>::adopt(g_file_new_for_path(file.parent_path().c_str()));
    monitor = Ref<GFileMonitor>::adopt(g_file_monitor_directory(folder.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
    if (!monitor) return;
    g_signal_connect_swapped(monitor.get(), "changed",
                             G_CALLBACK(+[](Impl* s, GFile* changed, GFile*, GFileMonitorEvent) {
                               const Unique<char> name = adoptUnique(g_file_get_basename(changed));
                               if (name && s->file.filename() == name.get()) s->follow();
                             }),
                             this);
  }

  void start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
      handlers.failed(std::string("cannot start the desktop card: ") + std::strerror(errno));
      return;
    }
    errors = UniqueFd(ends[0]);
    const UniqueFd errorsIn(ends[1]);
    auto child =
        spawnChild({program.string(), "show", "--family", "small", "--desktop"},
                   SpawnSetup{.in = ChildStream::discarded, .errTo = errorsIn.get(), .mask = SignalMask::cleared});
    if (!child) {
      errors = UniqueFd();
      handlers.failed(child.error().message());
      return;
    }
    started = std::move(*child);
    said.clear();
    // Read as it comes, so that a card that says much never blocks on a full pipe.
    errorsSource = g_unix_fd_add(
        errors.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](int fd, GIOCondition, gpointer self) -> gboolean {
          auto& s = *static_cast<Impl*>(self);
          char buffer[1024];
          ssize_t n = 0;
          while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            s.said.append(buffer, static_cast<std::size_t>(n));
            if (s.said.size() > kErrorsKept) s.said.erase(0, s.said.size() - kErrorsKept);
          }
          if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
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

  // The card this tray started has ended: it is reaped now, and when it failed the user hears why.
  void startedEnded() {
    startedSource = 0;
    const auto status = started.waitFor(std::chrono::milliseconds(0));
    started = Child();
    // What is left in the pipe came before the end.
    char buffer[1024];
    for (ssize_t n; (n = ::read(errors.get(), buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<std::size_t>(n));
    if (errorsSource != 0) g_source_remove(errorsSource);
    errorsSource = 0;
    errors = UniqueFd();
    if (status && exitCode(*status) != 0) {
      const std::string line = lastLine(said);
      handlers.failed(line.empty() ? "the desktop card ended with status " + std::to_string(exitCode(*status)) : line);
    }
    handlers.changed();
  }
};

TrayCard::TrayCard(std::filesystem::path program, Handlers handlers) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.program = std::move(program);
  s.handlers = std::move(handlers);
  if (const auto key = cardDisplayKey()) s.file = cardInstanceFile(*key);
  s.watchFolder();
  // A card that runs already (started at login, say) is watched from the start.
  if (const auto state = s.holder(); std::holds_alternative<RunningProcess>(state)) s.follow();
}

TrayCard::~TrayCard() = default;

bool TrayCard::running() const { return !std::holds_alternative<NoProcess>(impl_->holder()) || impl_->started; }

void TrayCard::toggle() {
  Impl& s = *impl_;
  if (const auto state = s.holder(); const auto* running = std::get_if<RunningProcess>(&state)) {
    // It closes on SIGTERM; its end comes back through its pidfd.
    ::kill(running->pid, SIGTERM);
    return;
  }
  if (s.started) {
    // Started, and not yet running: one that cannot take its display ends on its own.
    s.started.signal(SIGTERM);
    return;
  }
  s.start();
}

}  // namespace vork::host
