// http_exit_probe URL FIFO: starts a data task and returns from main without waiting for it, as
// soon as the server says (a line on FIFO) that the request has arrived. The process must end
// promptly and cleanly, and the task's completion must still run exactly once.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/UniqueFd.h"
#include "http/URLSession.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: http_exit_probe URL FIFO\n", stderr);
    return 2;
  }
  // Open before the request goes out, so that the server finds a reader when it writes.
  const vork::UniqueFd arrived(::open(argv[2], O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!arrived) {
    std::perror("http_exit_probe: open");
    return 2;
  }
  vork::http::URLSession::shared().dataTask(vork::http::Request{.url = argv[1]}, [](vork::http::Outcome outcome) {
    const std::string line =
        "completed " + (outcome ? std::string("ok") : std::to_string(static_cast<int>(outcome.error().kind))) + "\n";
    std::fputs(line.c_str(), stdout);
  });
  pollfd p{arrived.get(), POLLIN, 0};
  if (::poll(&p, 1, 20'000) != 1) {
    std::fputs("http_exit_probe: the server never saw the request\n", stderr);
    return 1;
  }
  return 0;
}
