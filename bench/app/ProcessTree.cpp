/*
 * Starts a program and then measures or ends it together with its descendants. Each measurement
 * walks /proc afresh from the root's pid and keeps nothing between calls, so two calls in a row
 * may see different trees.
 */
#include "ProcessTree.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace vork::bench {

namespace {

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> parentOf;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can end between the listing and this read; it is then left out.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid …; comm may hold spaces and parentheses, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // Skips the parenthesis and the space after it: from "42 (a b) S 7" this leaves "S 7".
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parentOf[std::stoi(name)] = ppid;
  }
  return parentOf;
}

long pssOf(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> kb;
      return kb;
    }
    // Drops the rest of the line so that the next read starts on a key.
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace

ProcessTree::ProcessTree(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  // The programs' own chatter (Chromium's D-Bus complaints, GTK warnings) would bury the figures.
  const SpawnSetup setup{.base = BaseEnvironment::cleared,
                         .setEnv = environment,
                         .out = ChildStream::discarded,
                         .err = ChildStream::discarded,
                         .group = ProcessGroup::own};
  // When it cannot start, root_ stays empty and started() says so.
  if (auto started = spawnChild(argv, setup)) root_ = std::move(*started);
}

std::vector<pid_t> ProcessTree::members() const {
  std::vector<pid_t> tree;
  if (!root_) return tree;
  const auto parentOf = parents();
  tree.push_back(root_.pid());
  // The list grows while it is walked, hence the index. With 11 a child of 10 and 12 a child of
  // 11, root 10 adds 11, then 11 adds 12.
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, ppid] : parentOf)
      if (ppid == tree[i]) tree.push_back(pid);
  return tree;
}

long ProcessTree::pssKB() const {
  long total = 0;
  for (const pid_t pid : members()) total += pssOf(pid);
  return total;
}

std::map<std::string, long> ProcessTree::pssKBByName() const {
  std::map<std::string, long> byName;
  for (const pid_t pid : members()) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    byName[name] += pssOf(pid);
  }
  return byName;
}

ProcessTree::~ProcessTree() {
  if (!root_) return;
  // Listed before any signal: once a parent ends, its children get another parent and a walk from
  // the root would miss them.
  const auto tree = members();
  // Kept because waitFor empties root_ once the root has ended, and the last kill still needs the
  // number.
  const pid_t group = root_.pid();
  for (const pid_t pid : tree) kill(pid, SIGTERM);
  // The group reaches processes that have lost their parent link to the root; the list reaches
  // those that moved to another group.
  kill(-group, SIGTERM);
  root_.waitFor(std::chrono::seconds(5));
  for (const pid_t pid : tree) kill(pid, SIGKILL);
  kill(-group, SIGKILL);
}

}  // namespace vork::bench
