#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace vork::testing {

// `vork-site serve ...` running in the background for one test: started with its arguments, read
// up to its "serving ... on http://127.0.0.1:PORT/" line, and stopped with SIGTERM at the end
// (killed if it does not stop within a few seconds).
class SiteProcess {
 public:
  explicit SiteProcess(const std::vector<std::string>& argv);
  ~SiteProcess();
  SiteProcess(const SiteProcess&) = delete;
  SiteProcess& operator=(const SiteProcess&) = delete;

  // The port it listens on, once it said so; nothing when it exited or stayed silent for 10 s.
  std::optional<int> port() const { return port_; }
  // What it wrote on stdout up to that line (and after it, once terminated), then on stderr.
  std::string output() const { return lines_ + server_.errors(); }

  // Sends SIGTERM and waits; the exit status (128 + the signal when a signal ended it), or -1 when
  // it had to be killed.
  int terminate();

 private:
  ChildProcess server_;
  std::string lines_;
  std::optional<int> port_;
  std::optional<int> status_;
};

// One HTTP/1.1 request written as given (no encoding, no normalisation) to 127.0.0.1:port with
// "Connection: close"; the whole response, or "" when nothing came within 5 s.
std::string rawHttp(int port, const std::string& method, const std::string& target);

// The status code of a raw response ("HTTP/1.1 403 Forbidden" gives 403), or 0.
int statusOf(const std::string& response);

// The body of a raw response (after the blank line).
std::string bodyOf(const std::string& response);

}  // namespace vork::testing
