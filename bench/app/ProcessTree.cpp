#include "ProcessTree.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace vork::bench {

namespace {

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> parentOf;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid …; comm may hold spaces and parentheses, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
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
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace

ProcessTree::ProcessTree(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  // The programs' own chatter (Chromium's D-Bus complaints, GTK warnings) would bury the figures.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &files, &attr, args.data(), env.data()) == 0) root_ = pid;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
}

std::vector<pid_t> ProcessTree::members() const {
  std::vector<pid_t> tree;
  if (root_ <= 0) return tree;
  const auto parentOf = parents();
  tree.push_back(root_);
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
  if (root_ <= 0) return;
  const auto tree = members();
  for (const pid_t pid : tree) kill(pid, SIGTERM);
  kill(-root_, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(root_, nullptr, WNOHANG) == root_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const pid_t pid : tree) kill(pid, SIGKILL);
  kill(-root_, SIGKILL);
  waitpid(root_, nullptr, WNOHANG);
}

}  // namespace vork::bench
