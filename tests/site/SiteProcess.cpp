#include "SiteProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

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

SiteProcess::SiteProcess(const std::vector<std::string>& argv)
    : server_(argv, ChildOptions{.errors = ChildErrors::kept}) {
  // Its stdout ends when it exits: a silence or an end before the line leaves the port unknown.
  const std::regex listening(R"(http://127\.0\.0\.1:(\d+)/)");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const std::optional<std::string> line = left.count() > 0 ? server_.nextLine(left) : std::nullopt;
    if (!line) break;
    lines_ += *line + "\n";
    if (std::smatch m; std::regex_search(*line, m, listening)) {
      port_ = std::stoi(m[1]);
      return;
    }
  }
}

int SiteProcess::terminate() {
  // One that has exited already (its stdout ends only then) gives its status at once.
  if (!status_) {
    status_ = server_.stop(SIGTERM, std::chrono::seconds(5)).value_or(-1);
    if (*status_ == -1) server_.stop(SIGKILL);
    // What it wrote on its way out ("stopped"): all there, and its stdout closed, once it ended.
    while (const auto line = server_.nextLine(std::chrono::seconds(1))) lines_ += *line + "\n";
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
