#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempDir.h"

namespace vork::testing {

// systemctl on the PATH of a child is a script of the test's, which logs each call ("--user
// --quiet enable --now X.timer", one a line) and answers is-active as told, every other call with
// 0: the user's own service manager is never asked.
class StandInSystemctl {
 public:
  explicit StandInSystemctl(int isActiveStatus) {
    const std::filesystem::path script = dir_.path() / "systemctl";
    writeFile(script,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$*\" >> '" +
                  log().string() +
                  "'\n"
                  "case \" $* \" in *' is-active '*) exit " +
                  std::to_string(isActiveStatus) +
                  " ;; esac\n"
                  "exit 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // "PATH=…" for the child: this folder first.
  std::string pathVariable() const {
    const char* path = std::getenv("PATH");
    return "PATH=" + dir_.path().string() + ":" + (path ? path : "/usr/bin:/bin");
  }
  std::string calls() const { return std::filesystem::exists(log()) ? readFile(log()) : ""; }

 private:
  std::filesystem::path log() const { return dir_.path() / "calls"; }
  TempDir dir_;
};

}  // namespace vork::testing
