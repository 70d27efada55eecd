#include "LoopbackServer.h"

#include <stdlib.h>

#include <future>
#include <memory>
#include <stdexcept>

#include "SelfSignedCertificate.h"
#include "base/Error.h"

namespace vork::testing {
namespace {

// The accept loop starts at once; a loaded machine running suites side by side gets room.
constexpr auto kStartLimit = std::chrono::seconds(20);

}  // namespace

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
  // Bound means listening: a client may connect from here on, and waits in the backlog until the
  // accept loop takes it. But stop() does nothing until that loop runs, so a server that goes at
  // once would leave its thread running for good. The loop makes its worker pool first thing,
  // right after it counts as running: that call is the loop saying it has started.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("could not bind a loopback port");
  auto running = std::make_shared<std::promise<void>>();
  std::future<void> started = running->get_future();
  server_->new_task_queue = [running, makePool = std::move(server_->new_task_queue)] {
    running->set_value();  // listen_after_bind runs once: so does this
    return makePool();
  };
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (started.wait_for(kStartLimit) != std::future_status::ready) {
    // The loop may yet start: the process cannot go on safely with a thread it cannot stop.
    vork::fatal("the loopback server's accept loop did not start within 20 s");
  }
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
