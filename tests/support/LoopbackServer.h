#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vork::testing {

class SelfSignedCertificate;

// A real HTTP (or HTTPS) server on 127.0.0.1 at a port the system picks, serving the routes the
// test sets up, on threads of its own. It serves from construction and stops when the object
// goes. Every request is counted, whether a route answers it or not.
class LoopbackServer {
 public:
  using Routes = std::function<void(httplib::Server&, LoopbackServer&)>;

  explicit LoopbackServer(const Routes& routes);
  LoopbackServer(const Routes& routes, const SelfSignedCertificate& certificate);  // HTTPS
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  int port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:PORT" (https for a TLS server)
  std::string url(const std::string& path) const { return origin() + path; }
  int requestCount() const { return requests_.load(); }

  // For handlers that stall on purpose: sleeps for the duration or until the server stops,
  // whichever comes first, so that a stalled handler never holds up the end of a test.
  void stall(std::chrono::milliseconds duration);

 private:
  void start(const Routes& routes);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = -1;
  std::atomic<int> requests_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

// Unsets the proxy variables in this process: curl would send even 127.0.0.1 to a proxy.
void bypassProxies();

}  // namespace vork::testing
