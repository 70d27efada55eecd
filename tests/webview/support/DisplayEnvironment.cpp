#include "DisplayEnvironment.h"

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Subprocess.h>

#include <string>

namespace vork::testing {

namespace fs = std::filesystem;

namespace {

fs::path& homeDir() {
  static fs::path path;
  return path;
}

}  // namespace

// Starts Xvfb on a free display number (it picks one and writes it to the pipe); the server
// dies with this process even when the test crashes.
XvfbDisplay startXvfb() {
  XvfbDisplay display;
  int fds[2];
  if (pipe(fds) != 0) return display;
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    return display;
  }
  number.pop_back();
  display.pid = pid;
  display.name = ":" + number;
  return display;
}

void stopXvfb(const XvfbDisplay& display) {
  if (display.pid <= 0) return;
  kill(display.pid, SIGTERM);
  waitpid(display.pid, nullptr, 0);
}

const fs::path& DisplayEnvironment::home() { return homeDir(); }

void DisplayEnvironment::SetUp() {
  char pattern[] = "/tmp/vork-webkit-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  homeDir() = pattern;
  const fs::path h = homeDir();
  for (const char* sub : {"data", "cache", "config", "state", "runtime"}) fs::create_directories(h / sub);
  fs::permissions(h / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", h.c_str(), 1);
  setenv("XDG_DATA_HOME", (h / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (h / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (h / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (h / "state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (h / "runtime").c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  const XvfbDisplay display = startXvfb();
  xvfbPid_ = display.pid;
  ASSERT_NE(xvfbPid_, 0) << "could not start Xvfb (package xvfb)";
  setenv("DISPLAY", display.name.c_str(), 1);
  ASSERT_TRUE(gtk_init_check()) << "GTK cannot open " << display.name;
}

void DisplayEnvironment::TearDown() {
  stopXvfb({xvfbPid_, ""});
  std::error_code ignored;
  fs::remove_all(homeDir(), ignored);
}

bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A periodic wake-up, so that the loop re-checks the deadline even when nothing happens.
  const guint tick = g_timeout_add(
      50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  g_source_remove(tick);
  return ok;
}

void runMainLoopFor(std::chrono::milliseconds duration) {
  runMainLoopUntil([] { return false; }, duration);
}

SelfSignedCertificate makeSelfSignedCertificate(const fs::path& dir) {
  SelfSignedCertificate c{dir / "cert.pem", dir / "key.pem"};
  const auto r = runProcess(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c.keyFile.string(), "-out",
       c.certFile.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
      {.timeLimit = std::chrono::seconds(30)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return c;
}

int closedLoopbackPort() {
  // Bind to port 0 to be given a free port, then close the socket: nothing listens there now.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

}  // namespace vork::testing
