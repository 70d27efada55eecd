// http_fetch_probe URL: runs one data task and prints its outcome as "FAILURE CURLCODE MESSAGE"
// (the failure kind's number), or "ok STATUS": a process of its own, for tests that choose which
// libcurl it finds.
#include <cstdio>
#include <semaphore>
#include <string>

#include "http/URLSession.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: http_fetch_probe URL\n", stderr);
    return 2;
  }
  std::binary_semaphore done{0};
  vork::http::Outcome outcome;
  vork::http::URLSession::shared().dataTask(vork::http::Request{.url = argv[1]}, [&](vork::http::Outcome o) {
    outcome = std::move(o);
    done.release();
  });
  done.acquire();
  const std::string line = outcome ? "ok " + std::to_string(outcome->status) + "\n"
                                   : std::to_string(static_cast<int>(outcome.error().kind)) + " " +
                                         std::to_string(outcome.error().curlCode) + " " + outcome.error().text + "\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}
