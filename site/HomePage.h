#pragma once

#include <string_view>

namespace vork::site {

// The stand-in site's home page: today's crew and lunar label, the coming week's rotation, and
// the "honor" section. Its colours follow a light/dark switch kept in localStorage under
// "mt-theme" ("light" or "dark"; dark when unset), the item the VORK app reads for its header bar.
std::string_view homePageHtml();

}  // namespace vork::site
