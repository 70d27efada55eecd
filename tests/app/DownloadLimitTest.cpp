// The shell's downloads against real WebKit under Xvfb, with pages served on 127.0.0.1: a page's
// script cannot fill the download folder, and the user's clicks still download.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "DisplayEnvironment.h"
#include "LoopbackServer.h"
#include "MainLoopWait.h"
#include "WebKitTest.h"
#include "XInput.h"
#include "app/WebViewController.h"
#include "appkit/ViewNative.h"
#include "webview/WebView.h"

namespace vork::testing {
namespace {

using namespace std::chrono_literals;

const auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Large: WebKit asks where to save a download once some of it is in, and the first half of
// /x.txt?held has to be enough for that (ten bytes were not, measured).
const std::string kPayload = [] {
  std::string text;
  for (int i = 0; i < 8192; ++i) text += "crew rotation bytes " + std::to_string(i) + "\n";
  return text;
}();

// The shell's controller, watched: every call goes to the real one first.
class WatchedController : public app::WebViewController {
 public:
  using WebViewController::WebViewController;

  int asked = 0;    // downloads about to start
  int refused = 0;  // of those
  int destinations = 0;
  int ended = 0;

  webview::DownloadPolicy decidePolicyForDownload(webview::WebView& view,
                                                  const webview::DownloadRequest& request) override {
    const auto policy = WebViewController::decidePolicyForDownload(view, request);
    ++asked;
    if (policy == webview::DownloadPolicy::refuse) ++refused;
    return policy;
  }
  std::optional<std::filesystem::path> downloadDestination(webview::WebView& view,
                                                           const std::string& suggestedName) override {
    auto destination = WebViewController::downloadDestination(view, suggestedName);
    if (destination) ++destinations;
    return destination;
  }
  void downloadDidEnd(webview::WebView& view, const std::filesystem::path& destination) override {
    WebViewController::downloadDidEnd(view, destination);
    ++ended;
  }
};

// /x.txt is an attachment named x.txt; its query tells the requests apart. /x.txt?held sends half
// its bytes, then the rest once /x.txt?click has been asked for: a download still running when
// that one starts.
class DownloadSite {
 public:
  explicit DownloadSite(std::string page)
      : page_(std::move(page)), server_([this](httplib::Server& s, LoopbackServer& site) { route(s, site); }) {}
  std::string url(const std::string& path) const { return server_.url(path); }

 private:
  bool waitFor(const std::string& query) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return asked_.contains(query); });
  }

  void route(httplib::Server& s, LoopbackServer&) {
    s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(page_, "text/html; charset=utf-8");
    });
    s.Get("/x.txt", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string query = req.params.empty() ? "" : req.params.begin()->first;
      {
        std::lock_guard lock(mutex_);
        asked_.insert(query);
      }
      changed_.notify_all();
      res.set_header("Content-Disposition", "attachment; filename=\"x.txt\"");
      if (query != "held") return res.set_content(kPayload, "text/plain");
      // A type the server does not compress: its compressor would hold the first half back.
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
        const std::size_t half = kPayload.size() / 2;
        if (offset == 0) return sink.write(kPayload.data(), half);
        if (!waitFor("click")) return false;
        sink.write(kPayload.data() + half, kPayload.size() - half);
        sink.done();
        return true;
      });
    });
  }

  const std::string page_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> asked_;  // the queries /x.txt was asked for
  LoopbackServer server_;        // last: it serves as soon as it is built
};

// The shell's controller on a page, its view in a window of the case's own.
class ShellDownloads : public WebKitTest {
 protected:
  void TearDown() override { close(); }

  void close() {
    if (window_) gtk_window_destroy(window_);
    window_ = nullptr;
    controller_.reset();
  }

  WatchedController& open(const std::string& url) {
    controller_ = std::make_shared<WatchedController>(url);
    controller_->setDesktopOpener([](const std::string& uri) { ADD_FAILURE() << "went to the desktop: " << uri; });
    controller_->loadViewIfNeeded();  // the view, and the page's load
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window_, 800, 600);
    gtk_window_set_child(window_, controller_->webView()->native().widget.get());
    gtk_window_present(window_);
    return *controller_;
  }

  // Waits until the controller has been asked about `asked` downloads and `ended` of them have
  // ended, then what the download folder holds.
  std::set<std::string> landedAfter(int asked, int ended) {
    EXPECT_TRUE(runMainLoopUntil([&] { return controller_->asked >= asked && controller_->ended >= ended; }, 30s,
                                 "the shell to be asked about " + std::to_string(asked) + " downloads and " +
                                     std::to_string(ended) + " of them to end"))
        << "asked about " << controller_->asked << ", ended " << controller_->ended;
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home().path() / "Downloads", ec)) {
      gchar* bytes = nullptr;
      gsize length = 0;
      const bool read = g_file_get_contents(e.path().c_str(), &bytes, &length, nullptr);
      const bool whole = read && std::string_view(bytes, length) == kPayload;
      g_free(bytes);
      names.insert(e.path().filename().string() + (whole ? "" : " (partial)"));
    }
    return names;
  }

 private:
  std::shared_ptr<WatchedController> controller_;
  GtkWindow* window_ = nullptr;
};

TEST_F(ShellDownloads, APageStartsOneDownloadPerLoadWithoutAClick) {
  constexpr int kTries = 20;
  const struct {
    const char* what;
    std::string page;
  } cases[] = {
      // Each link in a frame of its own: links clicked in one frame in one go would replace each
      // other before they became downloads.
      {"links with download clicked by a script",
       "<!doctype html><body><script>"
       "for (let i = 0; i < " +
           std::to_string(kTries) +
           "; i++) {"
           "  const f = document.createElement('iframe');"
           "  f.srcdoc = \"<a href='/x.txt?\" + Math.random() + \"' download='x.txt'></a>\""
           "    + '<script>document.querySelector(\"a\").click()</' + 'script>';"
           "  document.body.appendChild(f);"
           "}</script>"},
      // Frames whose server sends attachments: the page's own responses, not a link.
      {"frames of attachments",
       "<!doctype html><body><script>"
       "for (let i = 0; i < " +
           std::to_string(kTries) +
           "; i++) {"
           "  const f = document.createElement('iframe');"
           "  f.src = '/x.txt?' + Math.random(); document.body.appendChild(f);"
           "}</script>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DownloadSite site(c.page);
    std::error_code ec;
    std::filesystem::remove_all(home().path() / "Downloads", ec);
    WatchedController& shell = open(site.url("/"));
    EXPECT_EQ(landedAfter(kTries, 1), std::set<std::string>{"x.txt"});
    EXPECT_EQ(shell.refused, kTries - 1);
    // The page loaded again may start one again, and again only one.
    ASSERT_TRUE(shell.perform(app::ShellCommand::reload));
    EXPECT_EQ(landedAfter(2 * kTries, 2), (std::set<std::string>{"x.txt", "x (1).txt"}));
    EXPECT_EQ(shell.refused, 2 * (kTries - 1));
    close();
  }
}

// The page's one download is still running when the user clicks a link with download: the click
// downloads too, under a name of its own.
TEST_F(ShellDownloads, AClickDownloadsAfterThePagesOwnOne) {
  const DownloadSite site(
      "<!doctype html><style>html,body{margin:0;height:100%}a{display:block;height:100%}</style>"
      "<a href='/x.txt?click' download='x.txt'>download</a><script>"
      "const a = document.createElement('a'); a.href = '/x.txt?held'; a.download = 'x.txt'; a.click();"
      "</script>");
  WatchedController& shell = open(site.url("/"));
  ASSERT_TRUE(runMainLoopUntil([&] { return shell.destinations == 1; }, 30s, "the page's own download to start"));
  ASSERT_TRUE(sendThroughX(shell.webView()->native().widget.get(), XInput::primaryButton));
  EXPECT_EQ(landedAfter(2, 2), (std::set<std::string>{"x.txt", "x (1).txt"}));
  EXPECT_EQ(shell.refused, 0);
}

}  // namespace
}  // namespace vork::testing
