#include "site/StaticServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/UniqueFd.h"
#include "site/AnswerCache.h"
#include "site/ConnectionRoster.h"
#include "site/FileStamp.h"
#include "site/RequestHead.h"
#include "site/RequestPath.h"
#include "site/RequestReport.h"
#include "site/SiteFiles.h"

namespace vork::site {
namespace {

using Clock = std::chrono::steady_clock;
using Event = RequestReport::Event;

// A connection gets this long without sending or taking a byte (a stalled reader, an idle
// keep-alive) before it is closed, so that idle sockets cannot pile up for good.
constexpr unsigned kIdleSeconds = 10;
// A request head has to be in this long after its connection began to wait for it, however it
// trickles: a byte now and then restarts the idle time above, and would hold the socket forever.
constexpr std::chrono::seconds kRequestDeadline{10};
// Well above the thousand idle clients the server is meant to shrug off, and still a bound. At it,
// a new connection closes one that has not sent a whole request (ConnectionRoster).
constexpr unsigned kMaxConnections = 4096;
// The library's own limit lies this far above ours: a connection closed to make room is gone
// only once the library has seen its socket end, a moment later. Reaching the library's limit
// would stop accepting altogether, the very thing shedding is there to prevent.
constexpr unsigned kShedSlack = 64;
// Request line and headers (and our response headers) must fit in this; anything larger is
// answered 431 by the library. Bodies are sent from their own buffer, outside it.
constexpr std::size_t kConnectionMemory = 32 * 1024;
// Descriptors kept back from connections: standard streams, the site folder, a file being read,
// the listening socket, the library's epoll descriptor and our stop descriptor.
constexpr rlim_t kReservedDescriptors = 32;
// Clients that misbehave are counted, and the counts reported at most this often.
constexpr std::chrono::seconds kReportInterval{60};

struct DaemonStop {
  void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
struct ResponseRelease {
  void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using Daemon = std::unique_ptr<MHD_Daemon, DaemonStop>;
using Response = std::unique_ptr<MHD_Response, ResponseRelease>;

// One line on stderr, "vork-site: TEXT", its control characters escaped (it may quote a client).
void printLine(const std::string& text) { std::fputs(reportLine("vork-site", Error::failure(text)).c_str(), stderr); }

// Leaves the path as sent: the handler decodes it itself (see percentDecoded).
size_t keepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

void deleteBody(void* body) { delete static_cast<std::string*>(body); }

void addHeaders(MHD_Response* response, const SiteResponse& answer) {
  if (!answer.contentType.empty()) MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
  if (!answer.allow.empty()) MHD_add_response_header(response, "Allow", answer.allow.c_str());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
}

Response makeResponse(SiteResponse&& answer) {
  // The body moves into the response instead of being copied: a whole file may sit in it.
  auto body = std::make_unique<std::string>(std::move(answer.body));
  Response response(
      MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), deleteBody, body.get()));
  if (!response) return nullptr;
  body.release();
  addHeaders(response.get(), answer);
  return response;
}

// A large file goes out from its open descriptor (by sendfile) as the client takes it: however
// many clients read it, and however slowly, none of them holds the file in memory.
Response makeResponse(FileStream&& stream, const SiteResponse& answer) {
  Response response(MHD_create_response_from_fd64(stream.size, stream.fd.get()));
  if (!response) return nullptr;
  (void)stream.fd.release();  // the response closes it
  addHeaders(response.get(), answer);
  return response;
}

// Kept answers: at most this many, and this many bytes of files.
constexpr std::size_t kMaxKeptAnswers = 4096;
constexpr std::size_t kMaxKeptBytes = 64 * 1024 * 1024;

timespec realNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// SiteFiles resolves a path component by component, every time, which costs most of a request; a
// kept answer costs one stat instead. An answer is kept only when it is proven the whole file as
// it still is (provenWhole), and used only while the path still leads to a file with the same
// stamp: whatever changed since, SiteFiles decides afresh.
struct Site {
  std::shared_ptr<const SiteFiles> files;
  AnswerCache<MHD_Response> kept{kMaxKeptAnswers, kMaxKeptBytes};
};

// One run of the server. The library calls back only on the thread that runs it (run() drives
// its event loop), so none of this needs a lock.
struct Serving {
  Site& site;
  ConnectionRoster roster;
  RequestReport report{kReportInterval};
  Clock::time_point now = Clock::now();  // the loop's latest wake, for the callbacks
  bool started = false;                  // until then the library's messages are printed as they come
};

ConnectionRoster::Connection* rosterEntry(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<ConnectionRoster::Connection*>(info->socket_context) : nullptr;
}

// Ends a connection from outside the library, which offers no call for it: the library then sees
// its socket end, and closes the connection itself the next time it looks.
void shutDown(int socket) { ::shutdown(socket, SHUT_RDWR); }

// The library's messages about single connections, as its 0.9.7x releases word them. One line of
// each malformed request counts it; the lines that lead up to that one, and those that say a client
// went away (or was sent away: see shutDown), say nothing a log needs, as nginx keeps its "client
// closed connection" below the error level. Anything else is counted as another message.
enum class LibraryMessage { malformed, unremarkable, other };
LibraryMessage kindOf(std::string_view message) {
  static constexpr std::pair<std::string_view, LibraryMessage> kKinds[] = {
      {"Error processing request", LibraryMessage::malformed},
      {"Not enough memory in pool", LibraryMessage::unremarkable},  // before a 431
      {"Failed to parse `Content-Length'", LibraryMessage::unremarkable},
      {"Too large value of 'Content-Length'", LibraryMessage::unremarkable},
      {"Received HTTP/1.1 request without", LibraryMessage::unremarkable},
      {"Connection was closed by remote side", LibraryMessage::unremarkable},
      {"Connection socket is closed", LibraryMessage::unremarkable},
      {"Socket has been disconnected", LibraryMessage::unremarkable},
      {"Failed to send", LibraryMessage::unremarkable},
  };
  for (const auto& [start, kind] : kKinds)
    if (message.starts_with(start)) return kind;
  return LibraryMessage::other;
}

void logMessage(void* cls, const char* format, va_list args) {
  auto& serving = *static_cast<Serving*>(cls);
  char text[512] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  std::string_view message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.remove_suffix(1);
  if (!serving.started) {
    printLine("libmicrohttpd: " + std::string(message));
    return;
  }
  switch (kindOf(message)) {
    case LibraryMessage::malformed:
      serving.report.count(Event::malformed, serving.now);
      return;
    case LibraryMessage::unremarkable:
      return;
    case LibraryMessage::other:
      serving.report.count(Event::other, serving.now, message);
      return;
  }
}

void connectionChanged(void* cls, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code) {
  auto& serving = *static_cast<Serving*>(cls);
  switch (code) {
    case MHD_CONNECTION_NOTIFY_STARTED: {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (!info) return;
      try {
        const auto opened = serving.roster.opened(info->connect_fd, serving.now);
        *socketContext = opened.connection;
        if (opened.shed) {
          shutDown(*opened.shed);
          serving.report.count(Event::shed, serving.now);
        }
      } catch (...) {
        shutDown(info->connect_fd);  // not on the roster: it must not stay open unbounded
      }
      return;
    }
    case MHD_CONNECTION_NOTIFY_CLOSED:
      if (*socketContext) serving.roster.closed(static_cast<ConnectionRoster::Connection*>(*socketContext));
      *socketContext = nullptr;
      return;
  }
}

void requestCompleted(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode code) {
  auto& serving = *static_cast<Serving*>(cls);
  // Any other end closes the connection, and connectionChanged hears of it.
  if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK) return;
  if (auto* entry = rosterEntry(connection)) serving.roster.answered(entry, serving.now);
}

MHD_Result queue(Serving& serving, MHD_Connection* connection, unsigned status, MHD_Response* response) {
  // From here the request is answered: its deadline no longer runs, and the cap spares it.
  if (auto* entry = rosterEntry(connection)) serving.roster.answering(entry);
  // Ours are malformed requests too (no Host, a path that is none), counted like the library's.
  if (status == MHD_HTTP_BAD_REQUEST) serving.report.count(Event::malformed, serving.now);
  return MHD_queue_response(connection, status, response);
}

int hostFields(MHD_Connection* connection) {
  int count = 0;
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char*) {
        if (::strcasecmp(key, "Host") == 0) ++*static_cast<int*>(cls);
        return MHD_YES;
      },
      &count);
  return count;
}

MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method, const char* version,
                  const char*, size_t* uploadSize, void** requestState) {
  auto& serving = *static_cast<Serving*>(cls);
  // No exception may unwind into the library's C frames; a failure closes the connection.
  try {
    if (*requestState == nullptr) {
      // Refused on the first call, so that the library closes the connection after the answer.
      if (auto refusal = hostRefusal(version, hostFields(connection))) {
        const Response response = makeResponse(std::move(*refusal));
        return response ? queue(serving, connection, MHD_HTTP_BAD_REQUEST, response.get()) : MHD_NO;
      }
      // A response queued on the first call, before the library has looked for a body, makes it
      // close the connection afterwards; GET and HEAD therefore answer on the second call, and
      // keep-alive holds. Other methods are answered at once: closing spares reading a body only
      // to refuse it.
      if (std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0) {
        *requestState = cls;  // any pointer but null: the first call has been seen
        return MHD_YES;
      }
    }
    // A body sent with GET means nothing here; it is read and dropped, within the request's
    // deadline, which runs until the answer is queued.
    if (*uploadSize != 0) {
      *uploadSize = 0;
      return MHD_YES;
    }
    Site& site = serving.site;
    // The site's own checks come first, and the kept answers are looked up by the path beneath the
    // root they produce: "//a" and "/./a" are "a", and "/../a" never gets as far as a stat.
    // Most paths have no escape, and are checked where the library keeps them: no copy.
    std::string decoded;
    std::string_view path = url;
    if (path.find('%') != std::string_view::npos) path = decoded = percentDecoded(path);
    const SiteTarget target = SiteFiles::target(method, path);
    // A HEAD request gets the headers, Content-Length included, and no body: the library sees to
    // it, so GET and HEAD share one response. A kept answer is a file's, never a folder's.
    if (!target.refusal && !target.relative.empty() && target.end == PathEnd::name)
      if (const auto kept = site.kept.find(target.relative, [&] { return site.files->stamp(target.relative); }))
        return queue(serving, connection, MHD_HTTP_OK, kept.get());

    // Taken before the file is opened: a change during the read stamps the file later than this.
    const timespec readStart = realNow();
    SiteAnswer answer = site.files->answer(target);
    const int status = answer.response.status;
    if (answer.stream) {
      const Response response = makeResponse(std::move(*answer.stream), answer.response);
      return response ? queue(serving, connection, static_cast<unsigned>(status), response.get()) : MHD_NO;
    }
    const bool keep =
        status == MHD_HTTP_OK && answer.read && provenWhole(*answer.read, answer.response.body.size(), readStart);
    std::shared_ptr<MHD_Response> response(makeResponse(std::move(answer.response)).release(), ResponseRelease{});
    if (!response) return MHD_NO;
    if (keep) site.kept.store(target.relative, answer.read->after, response);
    return queue(serving, connection, static_cast<unsigned>(status), response.get());
  } catch (...) {
    return MHD_NO;
  }
}

struct Limits {
  unsigned ours;     // the roster's cap
  unsigned library;  // the library's, above it by the slack
};

// Past the descriptor limit accept() fails, and the library stops accepting until a connection
// closes; the limits here keep below that, so that a crowd is shed rather than left waiting.
Limits connectionLimits() {
  rlim_t usable = kMaxConnections + kShedSlack;
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    usable = std::clamp<rlim_t>(files.rlim_cur > kReservedDescriptors ? files.rlim_cur - kReservedDescriptors : 1, 2,
                                usable);
  const rlim_t slack = std::clamp<rlim_t>(usable / 8, 1, kShedSlack);
  const rlim_t ours = std::min<rlim_t>(usable - slack, kMaxConnections);
  return {static_cast<unsigned>(ours), static_cast<unsigned>(ours + slack)};
}

// How long the loop may sleep: until the library's next time-out, the next request deadline or
// the report falling due, whichever comes first; -1 for as long as it takes.
int sleepFor(MHD_Daemon* daemon, const Serving& serving, Clock::time_point now) {
  std::optional<Clock::time_point> wake;
  if (MHD_UNSIGNED_LONG_LONG ms = 0; MHD_get_timeout(daemon, &ms) == MHD_YES)
    wake = now + std::chrono::milliseconds(std::min<MHD_UNSIGNED_LONG_LONG>(ms, INT_MAX));
  for (const auto& at : {serving.roster.nextDeadline(), serving.report.nextDue()})
    if (at && (!wake || *at < *wake)) wake = at;
  if (!wake) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// The event loop: one poll over the library's epoll descriptor and the stop descriptor, in the
// manner of every long-running loop in this tree. Between the library's turns, connections past
// their request deadline are closed and the report is given out when due.
Result<> serve(Serving& serving, MHD_Daemon* daemon, int stopFd) {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
  if (!info) return fail(Error::failure("the HTTP server has no event descriptor"));
  for (;;) {
    pollfd wakes[] = {{info->epoll_fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(wakes, 2, sleepFor(daemon, serving, Clock::now())) < 0 && errno != EINTR)
      return fail(Error::system("the HTTP server's event loop failed"));
    if (wakes[1].revents != 0) return {};
    serving.now = Clock::now();
    if (MHD_run(daemon) != MHD_YES) return fail(Error::failure("the HTTP server's event loop failed"));
    for (const int socket : serving.roster.expired(serving.now)) {
      shutDown(socket);
      serving.report.count(Event::pastDeadline, serving.now);
    }
    for (const std::string& line : serving.report.due(serving.now)) printLine(line);
  }
}

// SIGPIPE blocked on the loop's thread while it runs: sendfile, unlike send, cannot be asked to
// spare the process when a client has gone. What it raised meanwhile is taken before the old mask
// is back, or it would end the process then.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalBlock() {
    const timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t before_{};
};

}  // namespace

struct StaticServer::Impl {
  std::unique_ptr<Site> site;
  UniqueFd listenFd;  // handed to the daemon, which closes it, once run() starts it
  UniqueFd stopFd;    // an eventfd: readable once stop() was called
  int port = 0;
};

StaticServer::StaticServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StaticServer::~StaticServer() = default;

Result<std::unique_ptr<StaticServer>> StaticServer::bind(std::shared_ptr<const SiteFiles> files, int port) {
  auto impl = std::make_unique<Impl>();
  impl->site.reset(new Site{std::move(files)});
  const std::string where = port == 0 ? "127.0.0.1 (any port)" : "127.0.0.1:" + std::to_string(port);
  impl->stopFd = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->stopFd) return fail(Error::system("cannot listen on " + where));

  // The socket is ours rather than the library's so that bind() can fail with the reason, and the
  // port is taken before run(): a client that connects in between waits in the backlog.
  impl->listenFd = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int listenFd = impl->listenFd.get();
  if (listenFd < 0) return fail(Error::system("cannot listen on " + where));
  const int yes = 1;
  // SO_REUSEADDR lets a restart bind past connections in TIME_WAIT and still makes a busy port an
  // error; SO_REUSEPORT would let a second server share the port, and is left off.
  ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Accepted sockets inherit it: without it a kept-alive client whose response leaves in two
  // writes waits for a delayed ACK (about 40 ms) on every request after the first.
  ::setsockopt(listenFd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd, SOMAXCONN) != 0) {
    if (errno == EADDRINUSE)
      return fail(Error::failure("cannot listen on " + where + " (is another server using that port?)"));
    return fail(Error::system("cannot listen on " + where));
  }
  socklen_t length = sizeof addr;
  if (::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    return fail(Error::system("cannot listen on " + where));
  impl->port = ntohs(addr.sin_port);
  return std::unique_ptr<StaticServer>(new StaticServer(std::move(impl)));
}

int StaticServer::port() const { return impl_->port; }

Result<> StaticServer::run() {
  if (!impl_->listenFd) return fail(Error::failure("the server has run already"));
  const Limits limits = connectionLimits();
  Serving serving{*impl_->site, ConnectionRoster(limits.ours, kRequestDeadline)};
  const PipeSignalBlock pipeSignal;

  // One event loop on epoll serves every connection: an idle one costs a descriptor and a little
  // memory, never a thread, and a busy one a few microseconds a request. A loop per core bought no
  // more requests a second on a two-core machine whose clients share the cores: the loops only
  // took turns with them and with each other. The loop is ours (serve()), the library's epoll
  // descriptor one of the two it sleeps on: between the library's turns it closes what the
  // library cannot see is overdue.
  const int listenFd = impl_->listenFd.release();
  // clang-format off
  Daemon daemon(MHD_start_daemon(
      MHD_USE_EPOLL | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
      answer, &serving,
      MHD_OPTION_EXTERNAL_LOGGER, logMessage, &serving,  // first, or the library warns
      MHD_OPTION_LISTEN_SOCKET, listenFd,
      MHD_OPTION_CONNECTION_LIMIT, limits.library,
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_UNESCAPE_CALLBACK, keepEscapes, nullptr,
      MHD_OPTION_NOTIFY_CONNECTION, connectionChanged, &serving,
      MHD_OPTION_NOTIFY_COMPLETED, requestCompleted, &serving,
      MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1,
      MHD_OPTION_END));
  // clang-format on
  // On failure the socket is neither closed here nor kept: the library may already have closed it,
  // and a second close could hit a descriptor another thread has opened since.
  if (!daemon) return fail(Error::failure("the HTTP server could not start", "libmicrohttpd refused its settings"));
  serving.started = true;

  const auto served = serve(serving, daemon.get(), impl_->stopFd.get());
  // Closes every connection, idle or not; the roster hears of each.
  daemon.reset();
  for (const std::string& line : serving.report.flush(Clock::now())) printLine(line);
  return served;
}

void StaticServer::stop() {
  const std::uint64_t one = 1;
  // An eventfd's counter only saturates: a write can fail only when stop() came 2^64 times.
  [[maybe_unused]] const ssize_t written = ::write(impl_->stopFd.get(), &one, sizeof one);
}

}  // namespace vork::site
