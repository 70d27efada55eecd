#include "host/tray/popup/PopupMenu.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "base/OutsideText.h"
#include "base/Spawn.h"
#include "host/tray/popup/PopupDocument.h"

namespace vork::host {
namespace {

constexpr std::string_view kFailed = "the popup menu failed";
// What the child may write: one id and its newline on stdout; a line or two on stderr, of which
// the first says why (the rest is read and dropped, so that it never blocks on a full pipe).
constexpr std::size_t kMaxOut = kMaxPopupId + 1;
constexpr std::size_t kMaxErr = 4096;

// How a child ended, as its wait status tells.
std::string howItEnded(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return "it was ended by signal " + std::to_string(WTERMSIG(status)) +
           (name ? std::string(" (SIG") + name + ")" : "");
  }
  return "it ended with status " + std::to_string(WEXITSTATUS(status));
}

Result<> nonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
    return fail(Error::system("cannot make the popup's pipe non-blocking"));
  return {};
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(Error::system("cannot make a pipe for the popup"));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace

struct PopupMenu::Impl {
  std::function<void(std::optional<std::string>)> done;
  std::function<void(const Error&)> failed;
  std::set<std::string> ids;
  std::string program;  // its file name, which starts its stderr line

  // Its stdin is a socket rather than a pipe: a write to a child that has gone fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in the tray. It stays open while the popup shows:
  // the child ends when it closes, so that a tray that dies takes its popup (and its grabs) along.
  UniqueFd in;
  std::string unsent;  // what the child's stdin has not taken yet
  UniqueFd out;
  UniqueFd err;
  std::string outText;
  std::string errText;
  Child child;  // ends first: killed and reaped while its pipes are still open
  guint inSource = 0;
  guint outSource = 0;
  guint errSource = 0;
  guint endSource = 0;

  ~Impl() { unwatch(); }

  void unwatch() {
    for (guint* source : {&inSource, &outSource, &errSource, &endSource})
      if (*source != 0) g_source_remove(std::exchange(*source, 0));
  }

  // Sends what the socket takes now; true once everything is sent.
  Result<bool> send() {
    while (!unsent.empty()) {
      const ssize_t n = ::send(in.get(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (n < 0) return fail(Error::system("cannot send the popup its items"));
      unsent.erase(0, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads what has come on `fd` into `text`, up to `atMost` bytes (the rest is dropped); false at
  // the end of the stream or on an error.
  static bool drain(int fd, std::string& text, std::size_t atMost) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      text.append(buffer, std::min(static_cast<std::size_t>(n), atMost + 1 - std::min(atMost + 1, text.size())));
    }
  }

  void watch() {
    const auto readable = +[](int, GIOCondition, gpointer self) -> gboolean {
      auto& s = *static_cast<Impl*>(self);
      if (drain(s.out.get(), s.outText, kMaxOut) && s.outText.size() <= kMaxOut) return G_SOURCE_CONTINUE;
      s.outSource = 0;
      // More than an id: it is ended now, and its end says the rest.
      if (s.outText.size() > kMaxOut) s.child.signal(SIGKILL);
      return G_SOURCE_REMOVE;
    };
    outSource = g_unix_fd_add(out.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, this);
    errSource = g_unix_fd_add(
        err.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](int, GIOCondition, gpointer self) -> gboolean {
          auto& s = *static_cast<Impl*>(self);
          if (drain(s.err.get(), s.errText, kMaxErr)) return G_SOURCE_CONTINUE;
          s.errSource = 0;
          return G_SOURCE_REMOVE;
        },
        this);
    if (!unsent.empty())
      inSource = g_unix_fd_add(
          in.get(), static_cast<GIOCondition>(G_IO_OUT | G_IO_HUP | G_IO_ERR),
          +[](int, GIOCondition, gpointer self) -> gboolean {
            auto& s = *static_cast<Impl*>(self);
            const auto sent = s.send();
            if (sent && !*sent) return G_SOURCE_CONTINUE;
            // A child that took no items has failed or gone: its end tells why.
            s.inSource = 0;
            return G_SOURCE_REMOVE;
          },
          this);
    endSource = g_unix_fd_add(
        child.pidfd(), G_IO_IN,
        +[](int, GIOCondition, gpointer self) -> gboolean {
          auto& s = *static_cast<Impl*>(self);
          s.endSource = 0;
          s.finish();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // The child has ended: what it wrote is all there, in the pipes.
  void finish() {
    drain(out.get(), outText, kMaxOut);
    drain(err.get(), errText, kMaxErr);
    const int status = child.wait();
    unwatch();
    // Taken out first: either callback may destroy this.
    auto onDone = std::move(done);
    auto onFailed = std::move(failed);
    auto chosen = outcome(status);
    if (!chosen && onFailed) onFailed(chosen.error());
    if (onDone) onDone(chosen ? std::move(*chosen) : std::nullopt);
  }

  Result<std::optional<std::string>> outcome(int status) const {
    // One that wrote more than an id was ended for it, and its end says only that.
    if (outText.size() > kMaxOut) return fail(Error::failure(std::string(kFailed), "it wrote more than one item's id"));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return fail(Error::failure(std::string(kFailed), reason(status)));
    if (outText.empty()) return std::nullopt;
    if (outText.back() != '\n')
      return fail(Error::failure(std::string(kFailed), "it wrote something other than one line"));
    std::string id = outText.substr(0, outText.size() - 1);
    if (!ids.contains(id))
      return fail(Error::failure(std::string(kFailed),
                                 "it chose an item it was not given: " + sanitized(id, TextUse::quotedLine)));
    return id;
  }

  // The first line of its stderr, without the program's name in front; how it ended without one.
  std::string reason(int status) const {
    std::string line = errText.substr(0, errText.find('\n'));
    if (line.rfind(program + ": ", 0) == 0) line.erase(0, program.size() + 2);
    if (line.empty()) return howItEnded(status);
    return sanitized(line, TextUse::quotedLine);
  }
};

PopupMenu::PopupMenu(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PopupMenu::~PopupMenu() = default;

Result<std::unique_ptr<PopupMenu>> PopupMenu::open(const std::filesystem::path& program, std::vector<PopupItem> items,
                                                   int x, int y,
                                                   std::function<void(std::optional<std::string> chosen)> done,
                                                   std::function<void(const Error&)> failed) {
  const PopupRequest request{.x = x, .y = y, .items = std::move(items)};
  TRY(checkPopupRequest(request));

  auto impl = std::make_unique<Impl>();
  impl->done = std::move(done);
  impl->failed = std::move(failed);
  impl->program = program.filename().string();
  for (const PopupItem& item : request.items) impl->ids.insert(item.id);
  impl->unsent = popupDocument(request);

  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    return fail(Error::system("cannot make a socket for the popup"));
  UniqueFd childIn(sockets[1]);
  impl->in = UniqueFd(sockets[0]);
  Pipe out = TRY(makePipe());
  Pipe err = TRY(makePipe());
  for (const int fd : {impl->in.get(), out.read.get(), err.read.get()}) TRY(nonBlocking(fd));

  const SpawnSetup setup{.inFrom = childIn.get(),
                         .outTo = out.write.get(),
                         .errTo = err.write.get(),
                         // The tray takes its signals through a signalfd: SIGTERM must still end the child.
                         .mask = SignalMask::cleared};
  auto child = spawnChild({program.string(), std::string(kPopupCommand)}, setup);
  if (!child) return fail(Error::failure("cannot start the popup menu", child.error().message()));
  // Its end is heard through its pidfd alone (a kernel of 5.3 or later): without one it could not
  // be heard on the loop, and a popup nobody hears the end of would leave the tray waiting.
  if (child->pidfd() < 0) return fail(Error::failure("cannot start the popup menu", "its end cannot be watched"));
  impl->child = std::move(*child);
  impl->out = std::move(out.read);
  impl->err = std::move(err.read);
  // The child's ends are its own now: the ends of its streams are heard only when it closes them.
  childIn = UniqueFd();

  // A failure to send is the child's failure too: its end says why, through `failed`.
  (void)impl->send();
  impl->watch();
  return std::unique_ptr<PopupMenu>(new PopupMenu(std::move(impl)));
}

}  // namespace vork::host
