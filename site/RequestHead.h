#pragma once

#include <optional>
#include <string_view>

#include "site/SiteFiles.h"

namespace vork::site {

// The answer to a request whose head breaks RFC 9112 §3.2 before its path is looked at: an
// HTTP/1.1 request needs exactly one Host field, and no request may carry two. Nothing for a head
// that keeps the rule. `version` as sent ("HTTP/1.1"); `hostFields`: how many Host fields it has.
std::optional<SiteResponse> hostRefusal(std::string_view version, int hostFields);

}  // namespace vork::site
