#pragma once

#include <map>
#include <mutex>
#include <string>

#include <LoopbackServer.h>

namespace vork::testing {

class SelfSignedCertificate;

struct Page {
  std::string html;
  std::string setCookie;  // a Set-Cookie header value, or empty
};

// Test pages on a loopback server, plain HTTP or HTTPS. Pages may be added at any time (a page
// that names its own address needs the port first); paths without a page answer 404.
class PageServer {
 public:
  PageServer();
  explicit PageServer(const SelfSignedCertificate& certificate);

  void addPage(const std::string& path, Page page);
  std::string url(const std::string& path) const { return server_.url(path); }
  int requestCount() const { return server_.requestCount(); }

 private:
  void route(httplib::Server& server);

  std::mutex mutex_;
  std::map<std::string, Page> pages_;
  LoopbackServer server_;  // last: it serves as soon as it is built
};

}  // namespace vork::testing
