#include "site/StaticServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "site/SiteFiles.h"

namespace vork::site {

struct StaticServer::Impl {
  std::shared_ptr<const SiteFiles> files;
  httplib::Server server;
  int port = 0;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> finished{false};
};

StaticServer::StaticServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StaticServer::~StaticServer() = default;

std::unique_ptr<StaticServer> StaticServer::bind(std::shared_ptr<const SiteFiles> files, int port, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->files = std::move(files);
  auto& server = impl->server;

  // Every request goes through one place, whatever its method: the routing tables would answer
  // 404 to a POST, where the right answer is 405.
  const SiteFiles* site = impl->files.get();
  server.set_pre_routing_handler([site](const httplib::Request& req, httplib::Response& res) {
    const SiteResponse answer = site->respond(req.method, req.path);
    res.status = answer.status;
    if (!answer.allow.empty()) res.set_header("Allow", answer.allow);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(answer.body, answer.contentType.c_str());
    return httplib::Server::HandlerResponse::Handled;
  });
  // httplib's default also sets SO_REUSEPORT, with which a second server on the same port binds
  // without complaint and takes a share of the requests. SO_REUSEADDR alone lets a restart bind
  // past connections in TIME_WAIT and still makes a busy port an error.
  server.set_socket_options([](int sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Headers and body leave in separate writes; with Nagle's algorithm a kept-alive client waits
  // for a delayed ACK (about 40 ms) on every request after the first.
  server.set_tcp_nodelay(true);
  // An idle keep-alive connection would otherwise hold a worker, and so a stop, for 5 seconds.
  server.set_keep_alive_timeout(1);
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);

  if (port == 0) {
    impl->port = server.bind_to_any_port("127.0.0.1");
    if (impl->port < 0) {
      error = "cannot listen on 127.0.0.1 (any port)";
      return nullptr;
    }
  } else {
    if (!server.bind_to_port("127.0.0.1", port)) {
      error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (is another server using that port?)";
      return nullptr;
    }
    impl->port = port;
  }
  return std::unique_ptr<StaticServer>(new StaticServer(std::move(impl)));
}

int StaticServer::port() const { return impl_->port; }

bool StaticServer::run() {
  bool ok = true;
  if (!impl_->stopRequested) ok = impl_->server.listen_after_bind();
  impl_->finished = true;
  return ok || impl_->stopRequested;
}

void StaticServer::stop() {
  impl_->stopRequested = true;
  // httplib ignores stop() until its accept loop runs; a stop that comes during start-up waits
  // for it (or for run() to give up) instead of getting lost.
  while (!impl_->finished) {
    if (impl_->server.is_running()) {
      impl_->server.stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace vork::site
