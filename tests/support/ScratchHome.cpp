/*
 * Builds a private home out of one temporary folder and a table of XDG variables. The constructor
 * makes the folders, and environment() turns the same table into assignments, so a new row reaches
 * both. Applying them to this process goes through environment() too.
 */
#include "ScratchHome.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>
#include <utility>

namespace vork::testing {
namespace {

namespace fs = std::filesystem;

// Each variable and the folder beneath the home it names.
constexpr std::pair<const char*, const char*> kFolders[] = {
    {"XDG_DATA_HOME", "data"},   {"XDG_CONFIG_HOME", "config"},  {"XDG_CACHE_HOME", "cache"},
    {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"},
};

}  // namespace

ScratchHome::ScratchHome() {
  std::error_code ec;
  for (const auto& [name, folder] : kFolders) {
    // create_directory also returns false, without an error, for a folder that already exists;
    // only a set error code is a failure.
    if (!fs::create_directory(path() / folder, ec) && ec)
      throw std::runtime_error("cannot make " + (path() / folder).string() + ": " + ec.message());
  }
  // The XDG base directory rules want the runtime folder private; GLib warns otherwise.
  fs::permissions(path() / "runtime", fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) throw std::runtime_error("cannot make the runtime folder private: " + ec.message());
}

ScratchHome::~ScratchHome() = default;

fs::path ScratchHome::dataHome() const { return path() / "data"; }

fs::path ScratchHome::runtimeDir() const { return path() / "runtime"; }

std::vector<std::string> ScratchHome::environment() const {
  std::vector<std::string> env{"HOME=" + path().string()};
  for (const auto& [name, folder] : kFolders) env.push_back(std::string(name) + "=" + (path() / folder).string());
  return env;
}

void ScratchHome::applyToThisProcess() const {
  for (const auto& kv : environment()) {
    const auto eq = kv.find('=');
    // Compares just the name, the part before the equals sign.
    if (kv.compare(0, eq, "XDG_RUNTIME_DIR") == 0) continue;
    // The final 1 overwrites a value inherited from the caller's environment.
    if (::setenv(kv.substr(0, eq).c_str(), kv.c_str() + eq + 1, 1) != 0)
      throw std::runtime_error("setenv failed for " + kv.substr(0, eq));
  }
}

}  // namespace vork::testing
