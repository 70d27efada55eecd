// The web view stand-in against real WebKit under Xvfb, with pages served on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DisplayEnvironment.h"
#include "LoadEvents.h"
#include "LoopbackServer.h"
#include "MainLoopWait.h"
#include "PageServer.h"
#include "RefusedPort.h"
#include "SelfSignedCertificate.h"
#include "WebKitTest.h"
#include "XInput.h"
#include "appkit/ViewNative.h"
#include "base/UniqueFd.h"
#include "webview/UserGestures.h"
#include "webview/WebView.h"

namespace vork::webview {
namespace {

using namespace std::chrono_literals;
using vork::testing::DisplayEnvironment;
using vork::testing::PageServer;
using vork::testing::runMainLoopUntil;

const auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

struct RecordingDelegate : NavigationDelegate {
  int finished = 0;
  int committed = 0;
  std::vector<std::string> failures;
  std::vector<DownloadRequest> downloads;  // every download asked about, each refused
  void webViewDidFinishNavigation(WebView&) override { ++finished; }
  void webViewDidFailNavigation(WebView&, const std::string& error) override { failures.push_back(error); }
  void webViewDidCommitNavigation(WebView&) override { ++committed; }
  DownloadPolicy decidePolicyForDownload(WebView&, const DownloadRequest& request) override {
    downloads.push_back(request);
    return DownloadPolicy::refuse;
  }
  // A new window's address loads in the view, as the shell loads its own site's.
  void webViewDidRequestNewWindow(WebView& view, const NavigationAction& action) override { view.load({action.url}); }
};

// One web view in a window, with a website data store of its own.
class WebViewTest : public vork::testing::WebKitTest {
 protected:
  void SetUp() override {
    WebKitTest::SetUp();
    const auto dir = home().path() / "view";
    web = std::make_unique<WebView>(WebViewConfiguration{{dir / "data", dir / "cache"}});
    web->setNavigationDelegate(&delegate);
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_set_child(window, web->native().widget.get());
    gtk_window_present(window);
    loads = std::make_unique<vork::testing::LoadEvents>(web->native().widget.get());
  }
  void TearDown() override {
    loads.reset();
    if (web) web->setNavigationDelegate(nullptr);
    if (window) gtk_window_destroy(window);
    web.reset();
  }
  // Loads a page and waits until it has finished or failed.
  void loadAndWait(const std::string& url) {
    web->load({url});
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate.finished + delegate.failures.size() > 0; }, 20s,
                                 "the load of " + url + " to finish or fail"))
        << "no answer from the web view for " << url;
  }
  // Waits until WebKit has finished its error page for the failed load: that page's own load must
  // not count as the site's.
  void waitForErrorPage() {
    ASSERT_TRUE(runMainLoopUntil([&] { return loads->errorPageFinished(); }, 20s,
                                 "WebKit's error page for the failed load to finish"))
        << "WebKit's error page did not finish; WebKit told of: " << ::testing::PrintToString(loads->all());
  }
  // Waits for a round trip to the page's process: a script's completion comes back after whatever
  // that process sent before it, so a late report of an earlier load would be in by then.
  void roundTrip() { evaluate("0"); }
  // The script's value; a failure fails the test.
  ScriptValue evaluate(const std::string& script) {
    std::optional<ScriptResult> got;
    web->evaluateJavaScript(script, [&](const ScriptResult& r) { got = r; });
    EXPECT_TRUE(runMainLoopUntil([&] { return got.has_value(); }, 10s, "the result of the script " + script)) << script;
    if (got && !*got) ADD_FAILURE() << script << ": " << got->error().message();
    return got && *got ? **got : ScriptValue{};
  }

  RecordingDelegate delegate;
  std::unique_ptr<WebView> web;
  std::unique_ptr<vork::testing::LoadEvents> loads;
  GtkWindow* window = nullptr;
};

TEST_F(WebViewTest, FinishedLoadIsReportedOnce) {
  PageServer server;
  server.addPage("/", {"<!doctype html><p>crew</p>", ""});
  loadAndWait(server.url("/"));
  roundTrip();
  EXPECT_EQ(delegate.finished, 1);
  EXPECT_TRUE(delegate.failures.empty());
  EXPECT_EQ(web->currentURL(), server.url("/"));
}

TEST_F(WebViewTest, ScriptResultsKeepTheirKindAndOrder) {
  PageServer server;
  server.addPage("/", {"<!doctype html><title>t</title><script>localStorage.setItem('k','v')</script>", ""});
  loadAndWait(server.url("/"));
  const struct {
    const char* script;
    ResultKind kind;
    const char* text;
    bool error;
  } cases[] = {
      {"'甲班'", ResultKind::text, "甲班", false},                       // a string, UTF-8 intact
      {"''", ResultKind::text, "", false},                               // the empty string is a text
      {"localStorage.getItem('k')", ResultKind::text, "v", false},       // a stored item
      {"localStorage.getItem('missing')", ResultKind::none, "", false},  // a missing item is null
      {"1 + 1", ResultKind::other, "", false},                           // a number
      {"({a: 1})", ResultKind::other, "", false},                        // an object
      {"undefined", ResultKind::none, "", false},                        // no value
      {"throw new Error('boom')", ResultKind::none, "", true},           // the script raised
  };
  std::vector<std::optional<ScriptResult>> got(std::size(cases));
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    web->evaluateJavaScript(cases[i].script, [&, i](const ScriptResult& r) {
      got[i] = r;
      order.push_back(i);
    });
  web->evaluateJavaScript("document.title");  // no completion: nothing to call, nothing to break
  ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == std::size(cases); }, 10s,
                               "the results of " + std::to_string(std::size(cases)) + " scripts"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(order[i], i) << "completions come back in submission order";
    EXPECT_EQ(got[i]->has_value(), !c.error) << c.script;
    if (!got[i]->has_value()) continue;
    EXPECT_EQ((*got[i])->kind, c.kind) << c.script;
    EXPECT_EQ((*got[i])->text, c.text) << c.script;
  }
}

TEST_F(WebViewTest, RefusedConnectionFailsWithoutFinishing) {
  const vork::testing::RefusedPort refused;
  loadAndWait(refused.origin() + "/");
  waitForErrorPage();
  EXPECT_EQ(delegate.failures.size(), 1u);
  EXPECT_EQ(delegate.finished, 0);
}

TEST_F(WebViewTest, ServerThatNeverAnswersTimesOut) {
  // A socket that listens but never accepts: the connection is made, no answer ever comes.
  const vork::UniqueFd s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(s);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s.get(), 4), 0);
  getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len);
  web->load({"http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/", CachePolicy::useProtocolCachePolicy,
             Seconds{1.0}});
  const bool failed =
      runMainLoopUntil([&] { return !delegate.failures.empty(); }, 15s, "the load from a silent server to give up");
  // A stopped load gets no error page from WebKit.
  roundTrip();
  EXPECT_TRUE(failed) << "the load must give up after its timeout";
  EXPECT_EQ(delegate.finished, 0);
}

TEST_F(WebViewTest, SelfSignedHttpsPageDoesNotLoad) {
  const vork::testing::SelfSignedCertificate certificate;
  PageServer server(certificate);
  server.addPage("/", {"<!doctype html><p>should never show</p>", ""});
  loadAndWait(server.url("/"));
  waitForErrorPage();
  EXPECT_EQ(delegate.failures.size(), 1u);
  EXPECT_EQ(delegate.finished, 0);
  EXPECT_EQ(server.requestCount(), 0) << "no HTTP request may pass an untrusted TLS handshake";
}

// Bounce goes on the top frame's root alone, vertically: the frames inside keep the scrolling
// their site wrote (or left at the default), and the root's horizontal axis stays the page's.
TEST_F(WebViewTest, BounceStopsAtTheTopFrameRootOnly) {
  web->setBounces(Bounces::off);
  web->setBackForwardGestures(BackForwardGestures::on);
  PageServer server;
  const char* const frame = "<!doctype html><body style='height:3000px'>frame</body>";
  server.addPage("/", {"<!doctype html><body style='height:3000px'>"
                       "<iframe id='set' src='/set'></iframe><iframe id='left' src='/left'></iframe></body>",
                       ""});
  server.addPage("/set", {"<!doctype html><style>html{overscroll-behavior:contain}</style>" + std::string(frame), ""});
  server.addPage("/left", {frame, ""});
  loadAndWait(server.url("/"));
  const auto behaviour = [](const char* document) {
    return "(function(d){var s=getComputedStyle(d.documentElement);"
           "return s.overscrollBehaviorX+'/'+s.overscrollBehaviorY})(" +
           std::string(document) + ")";
  };
  const struct {
    const char* document;
    const char* expected;  // x/y of the document's root
  } cases[] = {
      {"document", "auto/none"},                                              // the page: no vertical bounce
      {"document.getElementById('set').contentDocument", "contain/contain"},  // as the frame's site wrote it
      {"document.getElementById('left').contentDocument", "auto/auto"},       // the default, untouched
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(behaviour(c.document)).text, c.expected) << c.document;
  EXPECT_EQ(evaluate("getComputedStyle(document.body).overscrollBehaviorY").text, "auto") << "the body is the site's";
  EXPECT_EQ(web->backForwardGestures(), BackForwardGestures::on);
}

TEST_F(WebViewTest, BounceIsThePageDefaultUntilTurnedOff) {
  PageServer server;
  server.addPage("/", {"<!doctype html><body>x</body>", ""});
  loadAndWait(server.url("/"));
  EXPECT_EQ(evaluate("getComputedStyle(document.documentElement).overscrollBehaviorY").text, "auto");
}

// The downloads' server: /file.txt is a plain file (a link's `download` makes it a download),
// /attachment one its server calls an attachment, /moved a redirect to that; /case/N is case N's
// page. Nothing is cached, and the requests are counted by path.
class DownloadSite {
 public:
  explicit DownloadSite(std::vector<std::string> pages)
      : pages_(std::move(pages)), server_([this](httplib::Server& s, vork::testing::LoopbackServer&) { route(s); }) {}
  std::string url(const std::string& path) const { return server_.url(path); }
  int requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
  }

 private:
  void route(httplib::Server& s) {
    s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        ++requests_[req.path];
      }
      res.set_header("Cache-Control", "no-store");
      if (req.path == "/file.txt") return res.set_content("bytes\n", "text/plain");
      if (req.path == "/attachment") {
        res.set_header("Content-Disposition", "attachment; filename=\"x.txt\"");
        return res.set_content("bytes\n", "text/plain");
      }
      if (req.path == "/moved") return res.set_redirect("/attachment?moved");
      const std::string prefix = "/case/";
      if (req.path.starts_with(prefix)) {
        const std::size_t n = std::stoul(req.path.substr(prefix.size()));
        if (n < pages_.size()) return res.set_content(pages_[n], "text/html; charset=utf-8");
      }
      res.status = 404;
    });
  }

  const std::vector<std::string> pages_;
  mutable std::mutex mutex_;
  std::map<std::string, int> requests_;
  vork::testing::LoopbackServer server_;  // last: it serves as soon as it is built
};

// A page that is one link, over the whole view: a click in the view's middle is on it. A frame
// the page holds is a pixel in a corner.
std::string wholeViewLink(const std::string& attributes, const std::string& frame = "") {
  return "<!doctype html><style>html,body{margin:0;height:100%}a{display:block;height:100%}"
         "iframe{position:absolute;width:1px;height:1px}</style>" +
         frame + "<a " + attributes + ">download</a>";
}

// WebKit tells whether the user started a navigation, never a download: the view carries it from
// the navigation each download comes from, whichever way it comes.
TEST_F(WebViewTest, DownloadsSayWhetherTheUserStartedThem) {
  enum class Start {
    byScript,  // the page's script, as the page loads
    byClick,   // the user clicks the page's one link (XTest)
  };
  // A script that makes a link with download to /file.txt?QUERY and clicks it.
  const auto clickDownloadLink = [](const std::string& query) {
    return "var d=document.createElement('a');d.href='/file.txt?" + query +
           "';d.download='x.txt';document.body.appendChild(d);d.click();";
  };
  const struct {
    const char* what;
    std::string page;
    Start start;
    const char* downloaded;  // the download's address on the server
    bool userGesture;
  } cases[] = {
      {"a script clicks a link with download", "<!doctype html><body><script>" + clickDownloadLink("1") + "</script>",
       Start::byScript, "/file.txt?1", false},
      {"a script sends the page to an attachment", "<!doctype html><script>location='/attachment?2'</script>",
       Start::byScript, "/attachment?2", false},
      {"a frame of an attachment", "<!doctype html><iframe src='/attachment?3'></iframe>", Start::byScript,
       "/attachment?3", false},
      {"a script's redirect to an attachment", "<!doctype html><script>location='/moved'</script>", Start::byScript,
       "/attachment?moved", false},
      {"a click on a link with download", wholeViewLink("href='/file.txt?5' download='x.txt'"), Start::byClick,
       "/file.txt?5", true},
      {"a click on a link to an attachment", wholeViewLink("href='/attachment?6'"), Start::byClick, "/attachment?6",
       true},
      {"a click on a redirect to an attachment", wholeViewLink("href='/moved'"), Start::byClick, "/attachment?moved",
       true},
      {"a click on a link for a new window", wholeViewLink("href='/attachment?8' target='_blank'"), Start::byClick,
       "/attachment?8", true},
      {"a click on a link for a frame", wholeViewLink("href='/attachment?9' target='f'", "<iframe name='f'></iframe>"),
       Start::byClick, "/attachment?9", true},
      {"a click whose handler clicks a link with download",
       wholeViewLink("href='#' onclick=\"event.preventDefault();" + clickDownloadLink("10") + "\""), Start::byClick,
       "/file.txt?10", true},
  };
  std::vector<std::string> pages;
  for (const auto& c : cases) pages.push_back(c.page);
  const DownloadSite site(pages);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    delegate = RecordingDelegate{};
    loadAndWait(site.url("/case/" + std::to_string(i)));
    if (c.start == Start::byClick) {
      ASSERT_TRUE(vork::testing::sendThroughX(web->native().widget.get(), vork::testing::XInput::primaryButton));
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.downloads.empty(); }, 20s,
                                 std::string("the download of case '") + c.what + "' to start"));
    roundTrip();
    ASSERT_EQ(delegate.downloads.size(), 1u);
    EXPECT_EQ(delegate.downloads[0].url, site.url(c.downloaded));
    EXPECT_EQ(delegate.downloads[0].userGesture, c.userGesture);
  }
  // Refused as they started: WebKit was never told where to save one, nor saved one where it
  // would by itself.
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(home().path() / "Downloads", ec) || ec) << "a refused download left a file";
}

// Only the main frame's new page is a new load: not a navigation within the page, a frame's load,
// nor a navigation that became a download.
TEST_F(WebViewTest, ACommitIsReportedForEachNewPageAlone) {
  const DownloadSite site(
      {"<!doctype html><iframe id='f'></iframe>", "<!doctype html><p>frame</p><script>fetch('/frame-shown')</script>"});
  loadAndWait(site.url("/case/0"));
  EXPECT_EQ(delegate.committed, 1);
  evaluate("location.hash = '#x'; history.pushState({}, '', '#pushed'); 0");
  evaluate("document.getElementById('f').src = '/case/1'; 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return site.requests("/frame-shown") == 1; }, 20s, "the frame's page to show"));
  evaluate("location = '/attachment'; 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.downloads.empty(); }, 20s, "the attachment's download"));
  roundTrip();
  EXPECT_EQ(delegate.committed, 1);
  delegate.finished = 0;
  web->reload();
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate.finished > 0; }, 20s, "the reload to finish"));
  EXPECT_EQ(delegate.committed, 2);
}

TEST(UserGestures, OneGestureLeadsToOneDownloadOfItsAddress) {
  UserGestures gestures;
  EXPECT_FALSE(gestures.take("http://a/x")) << "nothing was clicked";
  gestures.record("http://a/x");
  gestures.record("http://a/x");
  gestures.record("http://a/y");
  EXPECT_FALSE(gestures.take("http://a/z")) << "another address";
  EXPECT_TRUE(gestures.take("http://a/x"));
  EXPECT_TRUE(gestures.take("http://a/x")) << "two clicks, two downloads";
  EXPECT_FALSE(gestures.take("http://a/x")) << "but no third";
  gestures.clear();
  EXPECT_FALSE(gestures.take("http://a/y")) << "a new page forgets the last one's clicks";
}

// The default store, under the test's own home.
using WebsiteDataStoreTest = vork::testing::WebKitTest;

TEST_F(WebsiteDataStoreTest, DefaultLivesUnderTheXdgFolders) {
  const auto store = WebsiteDataStore::defaultDataStore();
  EXPECT_EQ(store.dataDirectory, std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "VORK");
  EXPECT_EQ(store.cacheDirectory, std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "VORK");
  EXPECT_EQ(store.cookieFile(), store.dataDirectory / "cookies.sqlite");
}

TEST_F(WebsiteDataStoreTest, CookiesAndStorageAreWrittenThere) {
  PageServer server;
  server.addPage("/", {"<!doctype html><script>localStorage.setItem('mt-theme','light')</script>",
                       "crew=jia; Max-Age=3600; Path=/"});
  RecordingDelegate delegate;
  {
    WebView web(WebViewConfiguration{});
    web.setNavigationDelegate(&delegate);
    web.load({server.url("/")});
    ASSERT_TRUE(
        runMainLoopUntil([&] { return delegate.finished > 0; }, 20s, "the load of " + server.url("/") + " to finish"));
    std::optional<ScriptResult> cookie;
    web.evaluateJavaScript("document.cookie", [&](const ScriptResult& r) { cookie = r; });
    ASSERT_TRUE(runMainLoopUntil([&] { return cookie.has_value(); }, 10s, "the page's document.cookie"));
    ASSERT_TRUE(*cookie) << cookie->error().message();
    EXPECT_EQ((*cookie)->text, "crew=jia");
    web.setNavigationDelegate(nullptr);
  }
  const auto store = WebsiteDataStore::defaultDataStore();
  EXPECT_TRUE(std::filesystem::is_regular_file(store.cookieFile()));
  EXPECT_TRUE(std::filesystem::is_directory(store.dataDirectory / "storage"));
}

}  // namespace
}  // namespace vork::webview
