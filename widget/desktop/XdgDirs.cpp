/*
 * Finds the configuration directory from XDG_CONFIG_HOME, then HOME; relative values are skipped,
 * and with neither the path is empty.
 */
#include "widget/desktop/XdgDirs.h"

#include <cstdlib>

namespace vork::widget {

std::filesystem::path configHome() {
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/') return c;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".config";
  return {};
}

}  // namespace vork::widget
