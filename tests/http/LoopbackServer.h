#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "TempDir.h"

namespace vork::testing {

// A real HTTP (or HTTPS) server on 127.0.0.1 at a port the system picks, serving the routes the
// test sets up, on threads of its own; stopped when the object goes.
class LoopbackServer {
 public:
  using Routes = std::function<void(httplib::Server&, LoopbackServer&)>;

  explicit LoopbackServer(const Routes& routes);
  // HTTPS with the given certificate chain and key (PEM files).
  LoopbackServer(const Routes& routes, const std::filesystem::path& certificate, const std::filesystem::path& key);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  int port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:PORT" (https for a TLS server)

  // For handlers that stall on purpose: sleeps for the duration or until the server stops,
  // whichever comes first, so that a stalled handler never holds up the end of a test.
  void stall(std::chrono::milliseconds duration);

 private:
  void start(const Routes& routes);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

// A port on 127.0.0.1 where nothing listens: bound, then closed, so a connection is refused.
int refusedPort();

// A fresh folder for HOME and XDG_DATA_HOME (and the other XDG folders) for one test, removed
// after it; proxy variables are cleared so that loopback requests go straight to the server.
class TestHome {
 public:
  TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path dataHome() const { return path() / "data"; }

 private:
  TempDir dir_;
};

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl tool in `folder`.
// False when they could not be made.
bool makeSelfSignedCertificate(const std::filesystem::path& folder, std::filesystem::path& certificate,
                               std::filesystem::path& key);

}  // namespace vork::testing
