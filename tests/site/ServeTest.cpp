// vork-site as a program: its command line, and its server over real HTTP on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <utility>

#include "SiteProcess.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "UsageErrors.h"
#include "base/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::rawHttp;
using vork::testing::runProcess;
using vork::testing::SiteProcess;
using vork::testing::statusOf;
using vork::testing::TempDir;

const std::string kSite = VORK_SITE_BIN;
const std::string kMonth = "/assets/v2/data/lunar/2026-12.json";
using Clock = std::chrono::steady_clock;

// A TCP connection to 127.0.0.1, closed at the end; invalid when it could not connect within 5 s
// (a server that stops accepting leaves connects hanging on a full backlog).
class Connection {
 public:
  // `receiveBuffer` (bytes, 0 for the system's choice) bounds how far the server can send ahead
  // of what the test has read.
  explicit Connection(int port, int receiveBuffer = 0)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!fd_) return;
    if (receiveBuffer > 0) ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    bool connected = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!connected && errno == EINPROGRESS) {
      pollfd p{fd_.get(), POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      connected =
          ::poll(&p, 1, 5000) == 1 && ::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) fd_ = vork::UniqueFd();
  }
  bool valid() const { return static_cast<bool>(fd_); }

  bool send(const std::string& bytes) {
    return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // One whole response (headers, then Content-Length bytes of body); "" when it did not come
  // within 5 s or the server closed first.
  std::string response() {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      if (const auto end = text.find("\r\n\r\n"); end != std::string::npos) {
        const auto at = text.find("Content-Length: ");
        if (at == std::string::npos || at > end) return text;
        if (text.size() >= end + 4 + std::stoul(text.substr(at + 16))) return text;
      }
      char buffer[4096];
      if (!readableBy(deadline)) return {};
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      if (n <= 0) return {};
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Reads until `text` holds at least `size` bytes; false when the server closed first or
  // nothing came for 5 s.
  bool receive(std::string& text, std::size_t size) {
    while (text.size() < size) {
      char buffer[64 * 1024];
      if (!readableBy(Clock::now() + std::chrono::seconds(5))) return false;
      const ssize_t n = ::recv(fd_.get(), buffer, std::min(sizeof buffer, size - text.size()), 0);
      if (n <= 0) return false;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Whether the server has closed its end (end of stream or reset) by `deadline`; a deadline
  // already past still looks once.
  bool closedBy(Clock::time_point deadline) {
    while (readableBy(deadline)) {
      char buffer[4096];
      if (::recv(fd_.get(), buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
  }

 private:
  // Whether something (bytes, the end, a reset) can be read before `deadline`: one sleep on the
  // socket, however long that is.
  bool readableBy(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0))) > 0;
  }
  vork::UniqueFd fd_;
};

// The first line and headers of a request for the month document, without the blank line that
// would end them: what a stalled or hostile client leaves a server with.
const std::string kHalfRequest = "GET " + kMonth + " HTTP/1.1\r\nHost: x\r\n";

void setSoftDescriptorLimit(rlim_t soft) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min(soft, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(SiteCli, BadInputIsOneLineAndStatus2) {
  TempDir out;
  const std::string dir = out.path().string();
  const vork::testing::UsageCase cases[] = {
      {{}, "no command"},                                                                          // nothing at all
      {{"publish"}, "publish"},                                                                    // unknown command
      {{"generate", "--from", "1900-12", "--to", "1901-01", "--out", dir}, "1900-12"},             // before 1901
      {{"generate", "--from", "2100-12", "--to", "2101-01", "--out", dir}, "2101-01"},             // after 2100
      {{"generate", "--from", "2026-13", "--to", "2027-01", "--out", dir}, "2026-13"},             // no such month
      {{"generate", "--from", "2027-01", "--to", "2026-12", "--out", dir}, "after"},               // FROM after TO
      {{"generate", "--from", "2026-12", "--to", "2026-12"}, "--out"},                             // no output folder
      {{"generate", "--from", "2026-12", "--to", "2026-12", "--out", dir, "--force"}, "--force"},  // unknown option
      {{"serve"}, "--root"},                                                                       // no root
      {{"serve", "--root", dir + "/missing"}, "missing"},      // root does not exist
      {{"serve", "--root", dir, "--port", "70000"}, "70000"},  // no such port
      {{"serve", "--root", dir, "--port", "http"}, "http"},    // not a number
  };
  vork::testing::expectUsageErrors(kSite, cases);
  EXPECT_FALSE(fs::exists(out.path() / "assets")) << "nothing written on bad input";
}

TEST(SiteCli, HelpListsBothCommands) {
  const auto r = runProcess({kSite, "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("generate --from YYYY-MM --to YYYY-MM --out DIR"), std::string::npos);
  EXPECT_NE(r.out.find("serve --root DIR [--port N]"), std::string::npos);
}

TEST(SiteCli, GenerateWritesTheRangeInclusive) {
  TempDir out;
  const auto r = runProcess({kSite, "generate", "--from", "2100-11", "--to", "2100-12", "--out", out.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(out.path() / "assets/v2/data/lunar/2100-11.json"));
  EXPECT_TRUE(fs::exists(out.path() / "assets/v2/data/lunar/2100-12.json"));
  EXPECT_NE(vork::testing::readFile(out.path() / "assets/v2/data/lunar/2100-12.json")
                .find("\"2100-12-31\": {\"l\": \"腊月初一\"}"),
            std::string::npos);
}

// A served site beside a secret, as in the SiteFiles tests, but over HTTP through the real program.
struct ServedSite {
  TempDir tmp;
  fs::path root = tmp.path() / "site";
  std::optional<SiteProcess> server;
  ServedSite() {
    const auto r = runProcess({kSite, "generate", "--from", "2026-12", "--to", "2026-12", "--out", root.string()});
    if (r.exitCode != 0) throw std::runtime_error(r.err);
    vork::testing::writeFile(tmp.path() / "outside/secret.json", "SECRET");
    fs::create_directory_symlink(tmp.path() / "outside", root / "out");
    server.emplace(std::vector<std::string>{kSite, "serve", "--root", root.string(), "--port", "0"});
  }
  int port() const { return server->port().value_or(0); }
};

TEST(SiteServer, ServesMonthDocumentsAsJson) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const auto r = rawHttp(site.port(), "GET", "/assets/v2/data/lunar/2026-12.json");
  EXPECT_EQ(statusOf(r), 200) << r;
  EXPECT_NE(r.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\"2026-12-16\": {\"l\": \"冬月初八\"}"), std::string::npos);

  const auto head = rawHttp(site.port(), "HEAD", "/assets/v2/data/lunar/2026-12.json");
  EXPECT_EQ(statusOf(head), 200);
  EXPECT_NE(head.find("Content-Length: "), std::string::npos);
  EXPECT_EQ(vork::testing::bodyOf(head), "") << "HEAD sends no body";

  const auto home = rawHttp(site.port(), "GET", "/");
  EXPECT_EQ(statusOf(home), 200);
  EXPECT_NE(home.find("id=\"honor\""), std::string::npos);
}

TEST(SiteServer, RefusesTraversalAndLinksOut) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const char* const targets[] = {
      "/../outside/secret.json",                  // plain ../
      "/%2e%2e/outside/secret.json",              // percent-encoded dots
      "/%2E%2E/outside/secret.json",              // in upper case
      "/assets/..%2f..%2foutside/secret.json",    // encoded slashes too
      "/assets/v2/../../../outside/secret.json",  // deeper
      "/out/secret.json",                         // a symbolic link that leads out
  };
  for (const char* target : targets) {
    const auto r = rawHttp(site.port(), "GET", target);
    const int status = statusOf(r);
    EXPECT_TRUE(status == 403 || status == 400) << target << ": " << r;
    EXPECT_EQ(r.find("SECRET"), std::string::npos) << target;
  }
}

TEST(SiteServer, AnswersOtherMethodsWith405) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    const auto r = rawHttp(site.port(), method, "/assets/v2/data/lunar/2026-12.json");
    EXPECT_EQ(statusOf(r), 405) << method << ": " << r;
    EXPECT_NE(r.find("Allow: GET, HEAD\r\n"), std::string::npos) << method;
  }
}

TEST(SiteServer, StopsCleanlyOnSigterm) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  EXPECT_EQ(statusOf(rawHttp(site.port(), "GET", "/")), 200);
  EXPECT_EQ(site.server->terminate(), 0) << site.server->output();
  EXPECT_NE(site.server->output().find("stopped"), std::string::npos) << site.server->output();
}

TEST(SiteServer, ABusyPortIsAClearFailure) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  SiteProcess second({kSite, "serve", "--root", site.root.string(), "--port", std::to_string(site.port())});
  EXPECT_FALSE(second.port());
  EXPECT_EQ(second.terminate(), 1);
  EXPECT_NE(second.output().find("cannot listen on 127.0.0.1:" + std::to_string(site.port())), std::string::npos)
      << second.output();
}

// Each request answers with the file as it is at that moment, however often it was asked for
// before: replaced, rewritten, removed, or a link to it turned to lead out of the site.
TEST(SiteServer, AnswersWithTheFileAsItIsNow) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const fs::path file = site.root / "note.json";
  const fs::path link = site.root / "link.json";
  const struct {
    const char* change;
    std::function<void()> apply;
    const char* target;
    int status;
    const char* body;
  } steps[] = {
      {"written", [&] { vork::testing::writeFile(file, "\"one\""); }, "/note.json", 200, "\"one\""},
      {"replaced by rename",
       [&] {
         vork::testing::writeFile(site.tmp.path() / "next.json", "\"two, longer\"");
         fs::rename(site.tmp.path() / "next.json", file);
       },
       "/note.json", 200, "\"two, longer\""},
      {"rewritten in place, same size", [&] { vork::testing::writeFile(file, "\"TWO, LONGER\""); }, "/note.json", 200,
       "\"TWO, LONGER\""},
      {"linked to", [&] { fs::create_symlink("note.json", link); }, "/link.json", 200, "\"TWO, LONGER\""},
      {"link turned to lead out",
       [&] {
         fs::remove(link);
         fs::create_symlink(site.tmp.path() / "outside/secret.json", link);
       },
       "/link.json", 403, nullptr},
      {"removed", [&] { fs::remove(file); }, "/note.json", 404, nullptr},
  };
  for (const auto& step : steps) {
    step.apply();
    for (int i = 0; i < 2; ++i) {  // the second answer is the one a cache would give
      const auto r = rawHttp(site.port(), "GET", step.target);
      EXPECT_EQ(statusOf(r), step.status) << step.change << ": " << r;
      if (step.body) {
        EXPECT_EQ(vork::testing::bodyOf(r), step.body) << step.change;
      }
      EXPECT_EQ(r.find("SECRET"), std::string::npos) << step.change;
    }
  }
}

TEST(SiteServer, KeepsAConnectionOpenForTheNextRequest) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  Connection client(site.port());
  ASSERT_TRUE(client.valid());
  for (const std::string& target : {kMonth, std::string("/"), kMonth}) {
    ASSERT_TRUE(client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const auto r = client.response();
    EXPECT_EQ(statusOf(r), 200) << target << ": " << r;
    EXPECT_EQ(r.find("Connection: close"), std::string::npos) << r;
  }
}

// Idle clients cost the server a descriptor each, never a worker: an ordinary request that comes
// after more than a thousand half-sent ones, each of which the server has to accept first, is
// answered at once. The server starts with the usual soft limit of 1024 descriptors, as under a
// login shell, and has to raise it itself.
TEST(SiteServer, AnswersWhileOverAThousandClientsSendHalfARequest) {
  constexpr int kIdle = 1100;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < kIdle + 100) GTEST_SKIP() << "the hard descriptor limit " << limit.rlim_max << " is too low";
  setSoftDescriptorLimit(1024);
  ServedSite site;
  setSoftDescriptorLimit(limit.rlim_max);
  ASSERT_TRUE(site.server->port()) << site.server->output();

  std::vector<Connection> idle;
  idle.reserve(kIdle);
  // Generous bounds, so that a server that stops accepting fails the test instead of stalling it.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < kIdle; ++i) {
    idle.emplace_back(site.port());
    ASSERT_TRUE(idle.back().valid() && idle.back().send(kHalfRequest)) << "connection " << i;
    ASSERT_TRUE(Clock::now() < deadline) << "only " << i << " connections within 10 s";
  }
  // rawHttp gives up after 5 s: a deadline for an answer at all, not a measure of speed.
  const auto r = rawHttp(site.port(), "GET", kMonth);
  EXPECT_EQ(statusOf(r), 200) << r;
  EXPECT_EQ(site.server->terminate(), 0) << "stops with the idle clients still connected: " << site.server->output();
}

// With the server at its connection limit (here a low descriptor limit sets it), SIGTERM still
// stops it at once, not at the next idle time-out.
TEST(SiteServer, StopsAtOnceWhenFull) {
  const std::string prlimit = "/usr/bin/prlimit";
  if (!fs::exists(prlimit)) GTEST_SKIP() << "no " << prlimit;
  TempDir tmp;
  const auto generated =
      runProcess({kSite, "generate", "--from", "2026-12", "--to", "2026-12", "--out", tmp.path().string()});
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  SiteProcess server({prlimit, "--nofile=128:128", kSite, "serve", "--root", tmp.path().string(), "--port", "0"});
  ASSERT_TRUE(server.port()) << server.output();
  std::vector<Connection> idle;
  for (int i = 0; i < 200; ++i) {
    idle.emplace_back(*server.port());
    ASSERT_TRUE(idle.back().valid() && idle.back().send(kHalfRequest)) << "connection " << i;
  }
  EXPECT_EQ(server.terminate(), 0) << "killed after 5 s: " << server.output();
}

// Every request has one deadline, 10 s from when its connection began to wait for it: a client
// that has not sent a whole request head by then is closed, whether it sent half and fell silent
// or trickles a header line now and then (each of which restarts the idle time).
TEST(SiteServer, ClosesAClientWhoseRequestIsNotInWithinTenSeconds) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const std::string trickle = "X-Trickle: 1\r\n";
  const auto start = Clock::now();
  struct Client {
    const char* what;
    bool trickles;
    Connection connection;
    std::optional<Clock::duration> closedAfter;
  } clients[] = {
      {"half a request, then silence", false, Connection(site.port()), {}},
      {"a header line every half second", true, Connection(site.port()), {}},
      {"a kept-alive client trickling its next request", true, Connection(site.port()), {}},
  };
  ASSERT_TRUE(clients[0].connection.send(kHalfRequest));
  ASSERT_TRUE(clients[1].connection.send("GET " + kMonth + " HTTP/1.1\r\n"));
  ASSERT_TRUE(clients[2].connection.send("GET " + kMonth + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(statusOf(clients[2].connection.response()), 200);
  ASSERT_TRUE(clients[2].connection.send("GET " + kMonth + " HTTP/1.1\r\n"));
  // Each tick is half a second of waiting for the server to close, then a line from the tricklers.
  for (bool open = true; open && Clock::now() < start + std::chrono::seconds(15);) {
    const auto tick = Clock::now() + std::chrono::milliseconds(500);
    open = false;
    for (auto& client : clients) {
      if (client.closedAfter) continue;
      if (client.connection.closedBy(tick)) {
        client.closedAfter = Clock::now() - start;
        continue;
      }
      open = true;
      if (client.trickles) client.connection.send(trickle);
    }
  }
  for (const auto& client : clients) {
    ASSERT_TRUE(client.closedAfter) << client.what << ": still connected after 15 s";
    EXPECT_GE(*client.closedAfter, std::chrono::seconds(9)) << client.what << ": closed before its deadline";
  }
  EXPECT_EQ(statusOf(rawHttp(site.port(), "GET", kMonth)), 200);
}

// At its connection limit (a low descriptor limit sets it low here) the server closes the
// connections that have sent no whole request, oldest first, so that a crowd of them never keeps
// out an ordinary request; a kept-alive client that has been answered is spared.
TEST(SiteServer, ACrowdAtTheConnectionLimitMakesRoomForAnOrdinaryRequest) {
  const std::string prlimit = "/usr/bin/prlimit";
  if (!fs::exists(prlimit)) GTEST_SKIP() << "no " << prlimit;
  constexpr int kCrowd = 600;  // several times the limit that 256 descriptors leave
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < kCrowd + 100) GTEST_SKIP() << "the hard descriptor limit " << limit.rlim_max << " is too low";
  setSoftDescriptorLimit(limit.rlim_max);
  TempDir tmp;
  const auto generated =
      runProcess({kSite, "generate", "--from", "2026-12", "--to", "2026-12", "--out", tmp.path().string()});
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  SiteProcess server({prlimit, "--nofile=256:256", kSite, "serve", "--root", tmp.path().string(), "--port", "0"});
  ASSERT_TRUE(server.port()) << server.output();
  const std::string request = "GET " + kMonth + " HTTP/1.1\r\nHost: x\r\n\r\n";

  Connection kept(*server.port());
  ASSERT_TRUE(kept.valid() && kept.send(request));
  ASSERT_EQ(statusOf(kept.response()), 200);
  std::vector<Connection> crowd;
  crowd.reserve(kCrowd);
  for (int i = 0; i < kCrowd; ++i) {
    crowd.emplace_back(*server.port());
    ASSERT_TRUE(crowd.back().valid() && crowd.back().send(kHalfRequest)) << "connection " << i;
  }
  // rawHttp gives up after 5 s: a deadline for an answer at all, not a measure of speed.
  const auto ordinary = rawHttp(*server.port(), "GET", kMonth);
  EXPECT_EQ(statusOf(ordinary), 200) << ordinary;
  EXPECT_TRUE(crowd.front().closedBy(Clock::now() + std::chrono::seconds(5))) << "the oldest of the crowd is open";
  ASSERT_TRUE(crowd.back().send("\r\n"));
  EXPECT_EQ(statusOf(crowd.back().response()), 200) << "the newest of the crowd finished its request";
  ASSERT_TRUE(kept.send(request));
  EXPECT_EQ(statusOf(kept.response()), 200) << "the kept-alive client was closed";
}

// A large file leaves from the open file as the client reads it, never from a copy made when the
// request came: the server holds no file in memory however many clients read it, or how slowly.
// The client's small receive buffer keeps the server from sending far ahead of what it has read.
TEST(SiteServer, SendsALargeFileAsTheClientReadsIt) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  constexpr std::size_t kMiB = 1024 * 1024;
  const fs::path path = site.root / "large.bin";
  vork::testing::writeFile(path, std::string(32 * kMiB, 'o'));
  Connection client(site.port(), 64 * 1024);
  ASSERT_TRUE(client.valid() && client.send("GET /large.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string response;
  ASSERT_TRUE(client.receive(response, kMiB));
  const auto headEnd = response.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_NE(response.find("Content-Length: " + std::to_string(32 * kMiB)), std::string::npos)
      << response.substr(0, headEnd);

  // The second half rewritten in place while the first is still being read.
  {
    const vork::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    const std::string fresh(16 * kMiB, 'n');
    ASSERT_EQ(::pwrite(file.get(), fresh.data(), fresh.size(), 16 * kMiB), static_cast<ssize_t>(fresh.size()));
  }
  ASSERT_TRUE(client.receive(response, headEnd + 4 + 32 * kMiB));
  const std::string_view body = std::string_view(response).substr(headEnd + 4);
  EXPECT_EQ(std::count(body.begin() + 16 * kMiB, body.end(), 'n'), 16 * kMiB) << "bytes read before they were sent";
}

// HTTP/1.1 needs one Host field (RFC 9112 §3.2); a request without it, or with two, is refused
// before anything else.
TEST(SiteServer, RefusesAnHttp11RequestWithoutOneHost) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const struct {
    const char* head;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 400},                        // no Host
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},  // two
      {"GET / HTTP/1.0\r\nHost: a\r\nhost: a\r\n\r\n", 400},  // two, in any spelling, in HTTP/1.0 too
      {"GET / HTTP/1.0\r\n\r\n", 200},                        // HTTP/1.0 knew no Host
      {"GET / HTTP/1.1\r\nhost: a\r\n\r\n", 200},             // a field name's case does not matter
  };
  for (const auto& c : cases) {
    Connection client(site.port());
    ASSERT_TRUE(client.valid() && client.send(c.head));
    EXPECT_EQ(statusOf(client.response()), c.status) << c.head;
  }
}

// Malformed requests are counted, not logged one by one: a client cannot flood the log. The count
// comes at most once a minute, and when the server stops.
TEST(SiteServer, LogsMalformedRequestsAsOneCount) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const std::string heads[] = {
      "\x01\x02 garbage\r\n\r\n",                                                  // no request line at all
      "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: many\r\n\r\n",                 // a length that is none
      "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(40'000, 'a') + "\r\n\r\n",  // a head too large
      "GET / HTTP/1.1\r\n\r\n",                                                    // no Host: our own refusal
  };
  constexpr int kRounds = 10;
  for (int i = 0; i < kRounds; ++i)
    for (const auto& head : heads) {
      Connection client(site.port());
      ASSERT_TRUE(client.valid() && client.send(head));
      const int status = statusOf(client.response());
      EXPECT_TRUE(status == 400 || status == 431) << status << " for " << head.substr(0, 40);
    }
  ASSERT_EQ(site.server->terminate(), 0);
  const std::string& log = site.server->output();
  std::smatch m;
  EXPECT_TRUE(std::regex_search(log, m, std::regex(R"(vork-site: (\d+) malformed requests in the last \d+ s\n)")))
      << log;
  EXPECT_EQ(m.size() > 1 ? m[1].str() : "", std::to_string(kRounds * std::size(heads))) << log;
  EXPECT_EQ(log.find("malformed", m.position() + m.length()), std::string::npos) << "two counts: " << log;
  EXPECT_EQ(log.find("Error processing"), std::string::npos) << "a line a request: " << log;
}

}  // namespace
