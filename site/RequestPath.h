#pragma once

#include <string>
#include <string_view>

namespace vork::site {

// A request's path as sent, with its "%HH" escapes decoded (any byte, "/" and NUL too); a
// malformed escape stays as it is. The server decodes before SiteFiles splits the path, so "%2F"
// separates segments like "/", and "%2e%2e" is "..".
std::string percentDecoded(std::string_view raw);

}  // namespace vork::site
