#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace vork::testing {

// A home of its own for a test or a child process: a uniquely named folder in the temporary
// folder, with HOME and the XDG base folders (data, config, cache, state, runtime) beneath it;
// removed with everything in it when the object goes.
class ScratchHome {
 public:
  ScratchHome();  // throws std::runtime_error when it cannot be made
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path dataHome() const;    // path()/"data", the XDG_DATA_HOME
  std::filesystem::path runtimeDir() const;  // path()/"runtime" (mode 0700), the XDG_RUNTIME_DIR
  // "HOME=…", "XDG_DATA_HOME=…", "XDG_CONFIG_HOME=…", "XDG_CACHE_HOME=…", "XDG_STATE_HOME=…",
  // "XDG_RUNTIME_DIR=…", for a child process
  std::vector<std::string> environment() const;
  // setenv for each of them but the runtime folder: this process keeps its own, which outlives
  // the home (the test main sets it).
  void applyToThisProcess() const;

 private:
  TempDir dir_;
};

}  // namespace vork::testing
