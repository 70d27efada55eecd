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
using vork::http::Request;
using vork::http::Response;
using vork::http::URLSession;
using vork::testing::LoopbackServer;

struct Outcome {
  Response response;
  std::thread::id thread;
};

// Runs one task and waits for its completion.
Outcome fetch(Request request) {
  struct Cell {
    std::binary_semaphore done{0};
    Outcome outcome;
  };
  auto cell = std::make_shared<Cell>();
  URLSession::shared().dataTask(std::move(request), [cell](Response response) {
    cell->outcome = Outcome{std::move(response), std::this_thread::get_id()};
    cell->done.release();
  });
  cell->done.acquire();
  return std::move(cell->outcome);
}

Outcome fetch(const std::string& url) { return fetch(Request{.url = url}); }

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
    URLSession::shared().dataTask(Request{.url = server.origin() + "/doc"}, [&](Response response) {
      EXPECT_EQ(response.failure, Failure::none) << response.message;
      EXPECT_EQ(response.status, 200);
      EXPECT_EQ(response.body.value_or("<none>"), "hello");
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
    Failure failure;
    long status;
    const char* body;  // nullptr: no body at all
  } cases[] = {
      {site + "/doc", Failure::none, 200, "hello"},                         // plain success
      {site + "/missing", Failure::none, 404, "<html>missing</html>"},      // an error page still brings its body
      {site + "/broken", Failure::none, 500, "{}"},                         // so does a server error
      {site + "/empty", Failure::none, 204, ""},                            // no content: an empty body, not none
      {site + "/hop/0", Failure::none, 200, "hello"},                       // one redirect is followed
      {site + "/hop/4", Failure::none, 200, "hello"},                       // five redirects are followed
      {site + "/hop/5", Failure::tooManyRedirects, 0, nullptr},             // the sixth is not
      {site + "/loop", Failure::tooManyRedirects, 0, nullptr},              // a loop ends
      {site + "/to-ftp", Failure::redirectRefused, 0, nullptr},             // only http and https
      {site + "/to-file", Failure::redirectRefused, 0, nullptr},            // never a local file
      {refused + "/doc", Failure::cannotConnect, 0, nullptr},               // nobody listens
      {"ftp://127.0.0.1/doc", Failure::badURL, 0, nullptr},                 // not http(s)
      {"file:///etc/passwd", Failure::badURL, 0, nullptr},                  // not http(s)
      {"/assets/v2/data/lunar/2022-03.json", Failure::badURL, 0, nullptr},  // not absolute
      {"http://", Failure::badURL, 0, nullptr},                             // no host
      {"not a url", Failure::badURL, 0, nullptr},                           // not a URL at all
  };
  for (const auto& c : cases) {
    const Response r = fetch(c.url).response;
    EXPECT_EQ(r.failure, c.failure) << c.url << ": " << r.message;
    EXPECT_EQ(r.status, c.status) << c.url;
    if (c.body == nullptr) {
      EXPECT_FALSE(r.body.has_value()) << c.url;
    } else {
      EXPECT_EQ(r.body.value_or("<none>"), c.body) << c.url;
    }
    EXPECT_EQ(r.failure == Failure::none, r.message.empty()) << c.url;
  }
}

TEST_F(URLSessionTest, BodyOverTheLimitIsAFailedTransfer) {
  LoopbackServer server(siteRoutes);
  const Response r = fetch(Request{.url = server.origin() + "/big", .maxBodyBytes = 1000}).response;
  EXPECT_EQ(r.failure, Failure::tooLarge) << r.message;
  EXPECT_FALSE(r.body.has_value());
  EXPECT_EQ(fetch(Request{.url = server.origin() + "/big", .maxBodyBytes = 4096}).response.body->size(), 4096u);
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
    const Response r = fetch(c.request).response;
    EXPECT_EQ(r.failure, c.failure) << r.message;
    EXPECT_FALSE(r.body.has_value());
    for (const std::string& part : c.says) EXPECT_NE(r.message.find(part), std::string::npos) << r.message;
  }
}

// A libcurl.so.4 without the functions the session calls: every task fails, and says which.
TEST_F(URLSessionTest, WithoutAUsableLibcurlEveryTaskSaysWhy) {
  const auto r = vork::testing::runProcess({HTTP_FETCH_PROBE, "http://127.0.0.1/doc"},
                                           {.setEnv = {"LD_LIBRARY_PATH=" STUB_CURL_DIR}, .timeLimit = 20s});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(std::to_string(static_cast<int>(Failure::transfer)) + " cannot load libcurl.so.4: "))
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
  ASSERT_EQ(fetch(server.origin() + "/doc").response.status, 200);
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
    const Response r = fetch(Request{.url = server.origin() + c.path, .timeoutInterval = 1s}).response;
    EXPECT_EQ(r.failure, Failure::timedOut) << c.path << ": " << r.message;
    EXPECT_FALSE(r.body.has_value()) << c.path;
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
    std::string trust;  // the PEM file to trust; empty: the system's store
    Failure failure;
    long status;
  } cases[] = {
      {"/doc", "", Failure::tls, 0},                       // a self-signed peer is not trusted
      {"/doc", trusted, Failure::none, 200},               // unless its certificate is
      {"/hop/1", trusted, Failure::none, 200},             // https to https redirects are followed
      {"/to-http", trusted, Failure::redirectRefused, 0},  // https to http never is
  };
  for (const auto& c : cases) {
    const Response r = fetch(Request{.url = secure.origin() + c.path, .trustedCertificatesFile = c.trust}).response;
    EXPECT_EQ(r.failure, c.failure) << c.path << " trust=" << c.trust << ": " << r.message;
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body.has_value(), c.failure == Failure::none) << c.path;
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
