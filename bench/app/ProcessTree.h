#pragma once

#include <sys/types.h>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/Spawn.h"

namespace vork::bench {

// A program started in a process group of its own, with all it starts in turn (WebKit's web and
// network processes, Chromium's renderers and zygotes) counted as its tree.
class ProcessTree {
 public:
  ProcessTree(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~ProcessTree();  // ends the whole tree
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  bool started() const { return static_cast<bool>(root_); }
  std::vector<pid_t> members() const;  // the root and every descendant alive now
  // Proportional set size of the whole tree, in kB (shared pages split among their users).
  long pssKB() const;
  // The same, split by program name (the kernel's 16-character "comm").
  std::map<std::string, long> pssKBByName() const;

 private:
  Child root_;
};

}  // namespace vork::bench
