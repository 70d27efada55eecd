#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vork::testing {

struct Page {
  std::string html;
  std::string setCookie;  // a Set-Cookie header value, or empty
};

// Test pages on 127.0.0.1, plain HTTP, or HTTPS with the given certificate. Pages are added
// at any time; every request is counted.
class PageServer {
 public:
  PageServer();
  PageServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void addPage(const std::string& path, Page page);
  void start();
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  int requestCount() const { return requests_.load(); }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
};

}  // namespace vork::testing
