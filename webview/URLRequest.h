#pragma once

#include <chrono>
#include <string>

namespace vork::webview {

// How a request may use cached responses. Only the protocol's own rules are offered: the shell
// never asks for anything else.
enum class CachePolicy : int {
  useProtocolCachePolicy = 0,  // follow HTTP's caching headers
};

using Seconds = std::chrono::duration<double>;

struct URLRequest {
  std::string url;
  CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
  // How long the load may wait for the server's answer before it fails.
  Seconds timeoutInterval{60.0};
};

}  // namespace vork::webview
