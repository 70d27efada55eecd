/*
 * Runs a server program as a child, its stdout and stderr joined in one pipe, and provides a bare
 * HTTP client to talk to it. The constructor gathers output until a regex finds the port, the
 * child exits or time runs out. terminate() stops the child, drains the pipe into the same output
 * and keeps the exit status. The free functions share no state with the class: rawHttp returns a
 * response as text, which statusOf and bodyOf pick apart.
 */
#include "SiteProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace vork::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there within `wait`; false at end of stream or time-out.
bool readSome(int fd, std::string& into, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[64 * 1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

SiteProcess::SiteProcess(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  outFd_ = UniqueFd(fds[0]);
  {
    // This process's copy of the write end must close with this block: while it stayed open, the
    // pipe would never report end of stream.
    const UniqueFd childEnd(fds[1]);
    auto started = spawnChild(argv, {.outTo = childEnd.get(), .errTo = childEnd.get()});
    if (!started) throw std::runtime_error(started.error().message());
    child_ = std::move(*started);
  }
  // Waits on the output and on the child's exit at once, until it names its port or exits.
  const std::regex listening(R"(http://127\.0\.0\.1:(\d+)/)");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  bool outputOpen = true;
  for (;;) {
    std::smatch m;
    if (std::regex_search(output_, m, listening)) {
      port_ = std::stoi(m[1]);
      return;
    }
    // Rounded up, so that the last fraction of a millisecond is slept through instead of counting
    // as a time-out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    // poll skips a negative descriptor: after end of stream the closed pipe would otherwise wake
    // this loop at once, again and again, until the child exits.
    pollfd p[2] = {{outputOpen ? outFd_.get() : -1, POLLIN, 0}, {child_.pidfd(), POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
    if (p[0].revents != 0) outputOpen = readSome(outFd_.get(), output_, std::chrono::milliseconds(0));
    if (p[1].revents != 0) {  // exited: all it wrote is in the pipe by now
      while (readSome(outFd_.get(), output_, std::chrono::milliseconds(0))) {
      }
      const int status = child_.wait();
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return;
    }
  }
}

int SiteProcess::terminate() {
  // Set already when the child exited during construction or was stopped before, so the destructor
  // may follow an explicit call.
  if (status_) return *status_;
  child_.signal(SIGTERM);
  if (const auto status = child_.waitFor(std::chrono::seconds(5)))
    status_ = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  else
    status_ = -1;  // the child's owner kills and reaps it
  child_ = Child();
  while (readSome(outFd_.get(), output_, std::chrono::milliseconds(0))) {
  }
  return *status_;
}

SiteProcess::~SiteProcess() { terminate(); }

std::string rawHttp(int port, const std::string& method, const std::string& target) {
  const UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return {};
  const int fd = socket.get();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request =
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      // A second of silence ends the response just as end of stream does.
      while (Clock::now() < deadline && readSome(fd, response, std::chrono::milliseconds(1000))) {
      }
    }
  }
  return response;
}

int statusOf(const std::string& response) {
  std::smatch m;
  if (!std::regex_search(response, m, std::regex(R"(^HTTP/1\.[01] (\d{3}))"))) return 0;
  return std::stoi(m[1]);
}

std::string bodyOf(const std::string& response) {
  const auto end = response.find("\r\n\r\n");
  // The 4 skips the separator itself: in "A: b\r\n\r\nhi" it is found at 4, and the body starts at
  // 8.
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace vork::testing
