#include "site/RequestHead.h"

namespace vork::site {

std::optional<SiteResponse> hostRefusal(std::string_view version, int hostFields) {
  // HTTP/1.0 knew no Host field, and a request without one names the only site there is.
  const int fewest = version == "HTTP/1.1" ? 1 : 0;
  if (hostFields >= fewest && hostFields <= 1) return std::nullopt;
  return SiteResponse{400,
                      "text/plain; charset=utf-8",
                      hostFields == 0 ? "bad request: no Host header\n" : "bad request: more than one Host header\n",
                      {}};
}

}  // namespace vork::site
