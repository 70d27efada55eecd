#include "host/XdgDirs.h"

#include <cstdlib>

namespace vork::host {

namespace {

// The XDG base directory rules ignore a relative path.
std::filesystem::path baseFolder(const char* variable, const char* underHome) {
  if (const char* c = std::getenv(variable); c && c[0] == '/') return c;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / underHome;
  return {};
}

}  // namespace

std::filesystem::path configHome() { return baseFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path stateHome() { return baseFolder("XDG_STATE_HOME", ".local/state"); }

}  // namespace vork::host
