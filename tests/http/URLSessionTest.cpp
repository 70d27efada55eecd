#include "http/URLSession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "RefusedPort.h"
#include "ScratchHome.h"
#include "SelfSignedCertificate.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "base/UniqueFd.h"

namespace {

using namespace std::chrono_literals;
using vork::http::Failure;
using vork::http::Outcome;
using vork::http::Request;
using vork::http::URLSession;
using vork::testing::LoopbackServer;

// curl's numbers for the failures the tests bring about (curl.h's CURLcode, a stable ABI).
constexpr int kCurlUnsupportedProtocol = 1;
constexpr int kCurlCouldNotConnect = 7;
constexpr int kCurlWriteError = 23;
constexpr int kCurlTimedOut = 28;
constexpr int kCurlTooManyRedirects = 47;
constexpr int kCurlPeerFailedVerification = 60;

// Runs one task and waits for its completion.
Outcome fetch(Request request) {
  struct Cell {
    std::binary_semaphore done{0};
    Outcome outcome;
  };
  auto cell = std::make_shared<Cell>();
  URLSession::shared().dataTask(std::move(request), [cell](Outcome outcome) {
    cell->outcome = std::move(outcome);
    cell->done.release();
  });
  cell->done.acquire();
  return std::move(cell->outcome);
}

Outcome fetch(const std::string& url) { return fetch(Request{.url = url}); }

// The failure's message, or a note that there was none, for a test's message.
std::string said(const Outcome& o) { return o ? "status " + std::to_string(o->status) : o.error().message(); }

void redirectTo(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
}

// The routes most tests use.
void siteRoutes(httplib::Server& server, LoopbackServer& self) {
  server.Get("/doc", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html>missing</html>", "text/html");
  });
  server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("{}", "application/json");
  });
  server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(4096, 'x'), "text/plain");
  });
  // /hop/N redirects N more times before it lands on /doc.
  server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1]);
    redirectTo(res, left == 0 ? "/doc" : "/hop/" + std::to_string(left - 1));
  });
  server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { redirectTo(res, "/loop"); });
  server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) { redirectTo(res, "ftp://127.0.0.1/x"); });
  server.Get("/to-file",
             [](const httplib::Request&, httplib::Response& res) { redirectTo(res, "file:///etc/passwd"); });
  // Headers, then nothing for a long time.
  server.Get("/silent-body", [&self](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&self](std::size_t, httplib::DataSink&) {
      self.stall(60s);
      return false;
    });
  });
  // The connection is taken, the request read, and no answer comes.
  server.Get("/silent", [&self](const httplib::Request&, httplib::Response& res) {
    self.stall(60s);
    res.set_content("late", "text/plain");
  });
}

class URLSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.applyToThisProcess();
    vork::testing::bypassProxies();
  }
  vork::testing::ScratchHome home_;
};

TEST_F(URLSessionTest, DeliversBodyAndStatusOnceOnTheSessionThread) {
  LoopbackServer server(siteRoutes);
  std::atomic<int> calls = 0;
  std::set<std::thread::id> threads;
  std::mutex mutex;
  // Four at once: the test server's listen backlog is five, and a dropped SYN costs a second.
  std::counting_semaphore<4> done(0);
  constexpr int kTasks = 4;
  for (int i = 0; i < kTasks; ++i) {
    URLSession::shared().dataTask(Request{.url = server.origin() + "/doc"}, [&](Outcome outcome) {
      ASSERT_TRUE(outcome) << outcome.error().message();
      EXPECT_EQ(outcome->status, 200);
      EXPECT_EQ(outcome->body, "hello");
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      ++calls;
      done.release();
    });
  }
  for (int i = 0; i < kTasks; ++i) done.acquire();
  // One more task: if any completion ran twice, the count shows it by now.
  fetch(server.origin() + "/doc");
  EXPECT_EQ(calls.load(), kTasks);
  ASSERT_EQ(threads.size(), 1u) << "every completion runs on the session's one thread";
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST_F(URLSessionTest, OutcomeOfEachKindOfAnswer) {
  LoopbackServer server(siteRoutes);
  const std::string site = server.origin();
  const vork::testing::RefusedPort refusedPort;
  const std::string refused = refusedPort.origin();
  const struct {
    std::string url;
    long status;                          // a completed transfer's status, 0 for a failure
    const char* body;                     // a completed transfer's body
    Failure failure = Failure::transfer;  // a failure's kind,
    int curlCode = 0;                     // curl's number for it (0: curl ran no transfer),
    const char* says = "";                // and what its text names
  } cases[] = {
      {site + "/doc", 200, "hello"},                     // plain success
      {site + "/missing", 404, "<html>missing</html>"},  // an error page still brings its body
      {site + "/broken", 500, "{}"},                     // so does a server error
      {site + "/empty", 204, ""},                        // no content: an empty body
      {site + "/hop/0", 200, "hello"},                   // one redirect is followed
      {site + "/hop/4", 200, "hello"},                   // five redirects are followed
      {site + "/hop/5", 0, nullptr, Failure::tooManyRedirects, kCurlTooManyRedirects, "redirect"},  // the sixth is not
      {site + "/loop", 0, nullptr, Failure::tooManyRedirects, kCurlTooManyRedirects, "redirect"},   // a loop ends
      {site + "/to-ftp", 0, nullptr, Failure::redirectRefused, kCurlUnsupportedProtocol, "ftp"},    // only http(s)
      {site + "/to-file", 0, nullptr, Failure::redirectRefused, kCurlUnsupportedProtocol, "file"},  // no local file
      {refused + "/doc", 0, nullptr, Failure::cannotConnect, kCurlCouldNotConnect, "127.0.0.1"},    // nobody listens
      {"ftp://127.0.0.1/doc", 0, nullptr, Failure::badURL, 0, "its scheme is ftp"},                 // not http(s)
      {"file:///etc/passwd", 0, nullptr, Failure::badURL, 0, "its scheme is file"},                 // not http(s)
      {"/assets/v2/data/lunar/2022-03.json", 0, nullptr, Failure::badURL, 0, "/assets"},            // not absolute
      {"http://", 0, nullptr, Failure::badURL, 0, "http://"},                                       // no host
      {"not a url", 0, nullptr, Failure::badURL, 0, "not a url"},                                   // not a URL at all
  };
  for (const auto& c : cases) {
    const Outcome r = fetch(c.url);
    if (c.body != nullptr) {
      ASSERT_TRUE(r) << c.url << ": " << r.error().message();
      EXPECT_EQ(r->status, c.status) << c.url;
      EXPECT_EQ(r->body, c.body) << c.url;
      continue;
    }
    ASSERT_FALSE(r) << c.url << ": " << said(r);
    EXPECT_EQ(r.error().kind, c.failure) << c.url << ": " << r.error().message();
    EXPECT_EQ(r.error().curlCode, c.curlCode) << c.url << ": " << r.error().message();
    EXPECT_NE(r.error().text.find(c.says), std::string::npos) << c.url << ": " << r.error().text;
    const std::string number = "curl error " + std::to_string(c.curlCode) + ": ";
    EXPECT_EQ(r.error().message().starts_with(number), c.curlCode != 0) << c.url << ": " << r.error().message();
  }
}

TEST_F(URLSessionTest, BodyOverTheLimitIsAFailedTransfer) {
  LoopbackServer server(siteRoutes);
  const Outcome r = fetch(Request{.url = server.origin() + "/big", .maxBodyBytes = 1000});
  ASSERT_FALSE(r) << said(r);
  EXPECT_EQ(r.error().kind, Failure::tooLarge) << r.error().message();
  EXPECT_EQ(r.error().curlCode, kCurlWriteError) << r.error().message();
  const Outcome whole = fetch(Request{.url = server.origin() + "/big", .maxBodyBytes = 4096});
  ASSERT_TRUE(whole) << said(whole);
  EXPECT_EQ(whole->body.size(), 4096u);
}

// A task that cannot start fails at once, and its message says why.
TEST_F(URLSessionTest, ATaskThatCannotStartSaysWhy) {
  const vork::testing::RefusedPort refused;
  const struct {
    Request request;
    Failure failure;
    std::vector<std::string> says;  // what the message must name
  } cases[] = {
      // An option curl refuses: a file name longer than curl takes any text (8,000,000 bytes).
      {{.url = refused.origin() + "/doc", .trustedCertificatesFile = std::string(8'000'001, 'x')},
       Failure::transfer,
       {"CURLOPT_CAINFO", "bad argument"}},
      {{.url = "ftp://127.0.0.1/doc"}, Failure::badURL, {"ftp://127.0.0.1/doc", "its scheme is ftp"}},  // not http(s)
  };
  for (const auto& c : cases) {
    const Outcome r = fetch(c.request);
    ASSERT_FALSE(r) << said(r);
    EXPECT_EQ(r.error().kind, c.failure) << r.error().message();
    EXPECT_EQ(r.error().curlCode, 0) << "curl ran no transfer: " << r.error().message();
    for (const std::string& part : c.says) EXPECT_NE(r.error().text.find(part), std::string::npos) << r.error().text;
  }
}

// A libcurl.so.4 without the functions the session calls: every task fails, and says which.
TEST_F(URLSessionTest, WithoutAUsableLibcurlEveryTaskSaysWhy) {
  const auto r = vork::testing::runProcess({HTTP_FETCH_PROBE, "http://127.0.0.1/doc"},
                                           {.setEnv = {"LD_LIBRARY_PATH=" STUB_CURL_DIR}, .timeLimit = 20s});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(std::to_string(static_cast<int>(Failure::transfer)) + " 0 cannot load libcurl.so.4: "))
      << r.out;
  EXPECT_NE(r.out.find("curl_global_cleanup"), std::string::npos) << "names the first function it lacks: " << r.out;
}

TEST_F(URLSessionTest, SendsAPlainGetWithNoAddedHeader) {
  std::mutex mutex;
  httplib::Request seen;
  LoopbackServer server([&](httplib::Server& s, LoopbackServer&) {
    s.Get("/doc", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      seen = req;
      res.set_content("ok", "text/plain");
    });
  });
  const Outcome r = fetch(server.origin() + "/doc");
  ASSERT_TRUE(r) << said(r);
  ASSERT_EQ(r->status, 200);
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_TRUE(seen.body.empty());
  std::set<std::string> names;
  for (const auto& [name, value] : seen.headers) names.insert(name);
  // The server adds the four address entries itself; the client sends only what HTTP/1.1 needs.
  const std::set<std::string> expected = {"Host", "Accept", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
  EXPECT_EQ(names, expected);
}

TEST_F(URLSessionTest, StalledTransferEndsAfterTheTimeoutInterval) {
  LoopbackServer server(siteRoutes);
  const struct {
    const char* path;
  } cases[] = {
      {"/silent-body"},  // headers arrive, then the body stops
      {"/silent"},       // the request is taken and never answered
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const Outcome r = fetch(Request{.url = server.origin() + c.path, .timeoutInterval = 1s});
    ASSERT_FALSE(r) << c.path << ": " << said(r);
    EXPECT_EQ(r.error().kind, Failure::timedOut) << c.path << ": " << r.error().message();
    EXPECT_EQ(r.error().curlCode, kCurlTimedOut) << c.path << ": " << r.error().message();
    // Not a speed check: only that it ended long before the server would have answered.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.path;
  }
}

TEST_F(URLSessionTest, VerifiesTlsPeersAndNeverRedirectsToPlainHttp) {
  const vork::testing::SelfSignedCertificate certificate;
  LoopbackServer plain(siteRoutes);
  const std::string downgrade = plain.origin() + "/doc";
  LoopbackServer secure(
      [&](httplib::Server& s, LoopbackServer& self) {
        siteRoutes(s, self);
        s.Get("/to-http", [&](const httplib::Request&, httplib::Response& res) { redirectTo(res, downgrade); });
      },
      certificate);
  const std::string trusted = certificate.certificateFile().string();
  const struct {
    std::string path;
    std::string trust;                    // the PEM file to trust; empty: the system's store
    long status;                          // 0: a failure,
    Failure failure = Failure::transfer;  // of this kind,
    int curlCode = 0;                     // and curl's number
  } cases[] = {
      {"/doc", "", 0, Failure::tls, kCurlPeerFailedVerification},  // a self-signed peer is not trusted
      {"/doc", trusted, 200},                                      // unless its certificate is
      {"/hop/1", trusted, 200},                                    // https to https redirects are followed
      {"/to-http", trusted, 0, Failure::redirectRefused, kCurlUnsupportedProtocol},  // https to http never is
  };
  for (const auto& c : cases) {
    const Outcome r = fetch(Request{.url = secure.origin() + c.path, .trustedCertificatesFile = c.trust});
    if (c.status != 0) {
      ASSERT_TRUE(r) << c.path << ": " << r.error().message();
      EXPECT_EQ(r->status, c.status) << c.path;
      continue;
    }
    ASSERT_FALSE(r) << c.path << " trust=" << c.trust << ": " << said(r);
    EXPECT_EQ(r.error().kind, c.failure) << c.path << " trust=" << c.trust << ": " << r.error().message();
    EXPECT_EQ(r.error().curlCode, c.curlCode) << c.path << ": " << r.error().message();
  }
}

TEST_F(URLSessionTest, ProcessExitsCleanlyWithATaskStillRunning) {
  const vork::testing::TempDir dir;
  const auto arrived = dir.path() / "arrived";
  ASSERT_EQ(::mkfifo(arrived.c_str(), 0600), 0);
  // The request is taken and never answered; the probe hears that it came, and leaves.
  LoopbackServer server([&](httplib::Server& s, LoopbackServer& self) {
    s.Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
      if (const vork::UniqueFd fifo(::open(arrived.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); fifo)
        (void)!::write(fifo.get(), "\n", 1);
      self.stall(60s);
      res.set_content("late", "text/plain");
    });
  });
  const auto result =
      vork::testing::runProcess({HTTP_EXIT_PROBE, server.origin() + "/silent", arrived.string()}, {.timeLimit = 20s});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.signal, 0);
  // The unfinished task still completes once, as ended by the session.
  EXPECT_EQ(result.out, "completed " + std::to_string(static_cast<int>(Failure::sessionEnded)) + "\n");
}

}  // namespace
