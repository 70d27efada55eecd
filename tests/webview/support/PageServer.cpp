/*
 * Serves pages from a map filled by the test, looking each request up by its path when it arrives.
 */
#include "PageServer.h"

namespace vork::testing {

PageServer::PageServer() : server_([this](httplib::Server& s, LoopbackServer&) { route(s); }) {}

PageServer::PageServer(const SelfSignedCertificate& certificate)
    : server_([this](httplib::Server& s, LoopbackServer&) { route(s); }, certificate) {}

// The lock is shared with the request handler, since the server may be answering meanwhile. Adding
// a path again replaces its page.
void PageServer::addPage(const std::string& path, Page page) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(page);
}

void PageServer::route(httplib::Server& server) {
  // One pattern catches every GET, so pages added later need no route of their own.
  server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const auto it = pages_.find(req.path);
    if (it == pages_.end()) {
      res.status = 404;
      return;
    }
    if (!it->second.setCookie.empty()) res.set_header("Set-Cookie", it->second.setCookie);
    // Every load must reach the server: the tests count on what the page does each time.
    res.set_header("Cache-Control", "no-store");
    res.set_content(it->second.html, "text/html; charset=utf-8");
  });
}

}  // namespace vork::testing
