#pragma once

#include <string_view>

namespace vork::site {

// The Content-Type for a file by its extension (case-insensitive); text types carry
// "charset=utf-8". Unknown extensions get "application/octet-stream".
std::string_view contentTypeFor(std::string_view fileName);

}  // namespace vork::site
