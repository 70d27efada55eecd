/*
 * Runs an httplib server on a thread of its own for tests, and prepares a refused port, a private
 * home and a certificate for them. Both constructors end in start(), which sets the routes, binds,
 * launches the accept loop and waits until it runs. The destructor wakes handlers held in stall()
 * before it stops the server and joins the thread; stopping_ is guarded by mutex_.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "Subprocess.h"

namespace vork::testing {

LoopbackServer::LoopbackServer(const Routes& routes) : server_(std::make_unique<httplib::Server>()) { start(routes); }

LoopbackServer::LoopbackServer(const Routes& routes, const std::filesystem::path& certificate,
                               const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())), tls_(true) {
  // Checked before start() launches the thread: a constructor that throws gets no destructor call,
  // and destroying a joinable std::thread terminates the process.
  if (!server_->is_valid()) throw std::runtime_error("the TLS server could not load its certificate");
  start(routes);
}

void LoopbackServer::start(const Routes& routes) {
  // port_ is still -1 here, so routes can use origin() inside handlers, which run later, but not
  // during this call.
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
    // Set under the mutex, or a stall() between its check and its wait could miss the
    // notification.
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
  // The predicate lets a call made after the stop return at once, and ignores spurious wakeups.
  stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

int refusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system choose; getsockname then reads the chosen port back into address.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  close(fd);  // never listened on: connecting now is refused
  return ntohs(address.sin_port);
}

TestHome::TestHome() {
  std::filesystem::create_directories(dataHome());
  setenv("HOME", path().c_str(), 1);
  setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
  setenv("XDG_CACHE_HOME", (path() / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (path() / "config").c_str(), 1);
  // HTTP_PROXY is not in the list: libcurl honours that variable in lower case only.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
}

bool makeSelfSignedCertificate(const std::filesystem::path& folder, std::filesystem::path& certificate,
                               std::filesystem::path& key) {
  certificate = folder / "server.crt";
  key = folder / "server.key";
  // With -nodes the key is unencrypted, so no passphrase is asked for; clients match an IP address
  // against the IP entry in subjectAltName.
  const ProcessResult made = runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                                         "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                         "-keyout", key.string(), "-out", certificate.string()});
  return made.exitCode == 0 && std::filesystem::exists(certificate) && std::filesystem::exists(key);
}

}  // namespace vork::testing
