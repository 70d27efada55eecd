#include "PageServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace vork::testing {

PageServer::PageServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

PageServer::PageServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), scheme_("https") {}

PageServer::~PageServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void PageServer::addPage(const std::string& path, Page page) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(page);
}

void PageServer::start() {
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const auto it = pages_.find(req.path);
    if (it == pages_.end()) {
      res.status = 404;
      return;
    }
    if (!it->second.setCookie.empty()) res.set_header("Set-Cookie", it->second.setCookie);
    res.set_header("Cache-Control", "no-store");
    res.set_content(it->second.html, "text/html; charset=utf-8");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a test server on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 2000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string PageServer::url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace vork::testing
