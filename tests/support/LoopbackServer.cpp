#include "LoopbackServer.h"

#include <stdlib.h>

#include <stdexcept>

#include "SelfSignedCertificate.h"

namespace vork::testing {

LoopbackServer::LoopbackServer(const Routes& routes) : server_(std::make_unique<httplib::Server>()) { start(routes); }

LoopbackServer::LoopbackServer(const Routes& routes, const SelfSignedCertificate& certificate)
    : server_(
          std::make_unique<httplib::SSLServer>(certificate.certificateFile().c_str(), certificate.keyFile().c_str())),
      tls_(true) {
  if (!server_->is_valid()) throw std::runtime_error("the TLS server could not load its certificate");
  start(routes);
}

void LoopbackServer::start(const Routes& routes) {
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  routes(*server_, *this);
  // One request per connection: a connection that the client keeps open would hold up stop()
  // for the whole keep-alive timeout.
  server_->set_keep_alive_max_count(1);
  // Header and body go out in separate writes; without this each answer waits for a delayed ACK.
  server_->set_tcp_nodelay(true);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("could not bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  thread_.join();
}

std::string LoopbackServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::stall(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

void bypassProxies() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
}

}  // namespace vork::testing
