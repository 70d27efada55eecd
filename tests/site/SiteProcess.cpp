#include "SiteProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Whether the process behind `pidfd` has exited by `deadline`: its pidfd turns readable then.
bool exitsBy(int pidfd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{pidfd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

SiteProcess::SiteProcess(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  // Built before fork: the child may only make async-signal-safe calls.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  UniqueFd(fds[1]).close();  // the child's end
  outFd_ = UniqueFd(fds[0]);
  // Opened while the child cannot have been reaped, so it names this child and no later one.
  pidFd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (!pidFd_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("pidfd_open failed");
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
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    pollfd p[2] = {{outputOpen ? outFd_.get() : -1, POLLIN, 0}, {pidFd_.get(), POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
    if (p[0].revents != 0) outputOpen = readSome(outFd_.get(), output_, std::chrono::milliseconds(0));
    if (p[1].revents != 0) {  // exited: all it wrote is in the pipe by now
      while (readSome(outFd_.get(), output_, std::chrono::milliseconds(0))) {
      }
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return;
    }
  }
}

int SiteProcess::terminate() {
  if (status_) return *status_;
  ::kill(pid_, SIGTERM);
  const bool exited = exitsBy(pidFd_.get(), Clock::now() + std::chrono::seconds(5));
  if (!exited) ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  status_ = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace vork::testing
