// http_exit_probe URL: starts a data task and returns from main without waiting for it. The
// process must end promptly and cleanly, and the task's completion must still run exactly once.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "http/URLSession.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: http_exit_probe URL\n", stderr);
    return 2;
  }
  vork::http::URLSession::shared().dataTask(vork::http::Request{.url = argv[1]}, [](vork::http::Response response) {
    const std::string line = "completed " + std::to_string(static_cast<int>(response.failure)) + "\n";
    std::fputs(line.c_str(), stdout);
  });
  // Long enough for the request to reach the server, which then stalls.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return 0;
}
