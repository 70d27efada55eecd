/*
 * Reads a process's direct children, with their command lines and programs, out of /proc.
 */
#include "ProcessTree.h"

#include <fstream>

namespace vork::testing {

std::vector<StartedProcess> childrenOf(pid_t parent) {
  std::vector<StartedProcess> out;
  const std::filesystem::path self = "/proc/" + std::to_string(parent);
  std::error_code error;
  // The kernel lists children under the thread that started them, so each thread's list is read; a
  // parent already gone gives an empty result.
  for (const auto& task : std::filesystem::directory_iterator(self / "task", error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid = 0; children >> pid;) {
      const std::filesystem::path proc = "/proc/" + std::to_string(pid);
      StartedProcess child{.pid = pid};
      std::ifstream cmdline(proc / "cmdline");
      // Arguments end in NUL bytes: "sleep\05\0" becomes "sleep 5".
      for (std::string word; std::getline(cmdline, word, '\0');)
        child.commandLine += (child.commandLine.empty() ? "" : " ") + word;
      child.program = std::filesystem::read_symlink(proc / "exe", error);
      out.push_back(std::move(child));
    }
  }
  return out;
}

}  // namespace vork::testing
