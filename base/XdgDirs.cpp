/*
 * Resolves an XDG base folder in two steps: the one-argument overload reads the environment and
 * makes sure an absolute path can result, then the three-argument one picks between the variable
 * and home without touching the environment.
 */
#include "base/XdgDirs.h"

#include <cstdlib>

namespace vork {
namespace {

struct BaseRule {
  const char* variable;
  const char* underHome;
};

BaseRule ruleOf(XdgBase base) {
  switch (base) {
    case XdgBase::config:
      return {"XDG_CONFIG_HOME", ".config"};
    case XdgBase::data:
      return {"XDG_DATA_HOME", ".local/share"};
    case XdgBase::state:
      return {"XDG_STATE_HOME", ".local/state"};
  }
  return {"XDG_CONFIG_HOME", ".config"};
}

// An unset variable reads as empty text, so unset and empty take the same branch later.
std::string_view environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::filesystem::path xdgBaseFolder(XdgBase base, std::string_view given, const std::filesystem::path& home) {
  const std::filesystem::path named(given);
  if (named.is_absolute()) return named;
  return home / ruleOf(base).underHome;
}

std::optional<std::filesystem::path> xdgBaseFolder(XdgBase base) {
  const BaseRule rule = ruleOf(base);
  const std::filesystem::path home(environmentText("HOME"));
  const std::string_view given = environmentText(rule.variable);
  // Without this check, a missing HOME would give a path relative to the working directory.
  if (!std::filesystem::path(given).is_absolute() && !home.is_absolute()) return std::nullopt;
  return xdgBaseFolder(base, given, home);
}

}  // namespace vork
