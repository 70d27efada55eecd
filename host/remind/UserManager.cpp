#include "host/remind/UserManager.h"

#include <sys/wait.h>

#include "base/Spawn.h"

namespace vork::host {

Result<int> systemctlUser(std::vector<std::string> args) {
  args.insert(args.begin(), {"systemctl", "--user", "--quiet"});
  const SpawnSetup setup{.lookup = ProgramLookup::onPath,
                         .in = ChildStream::discarded,
                         .out = ChildStream::discarded,
                         .err = ChildStream::discarded,
                         // The tray runs this with its refresh signals blocked; systemctl is no reader of theirs.
                         .mask = SignalMask::cleared};
  auto child = TRY(spawnChild(args, setup));
  const int status = child.wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

Result<bool> userManagerRunning() { return TRY(systemctlUser({"show-environment"})) == 0; }

}  // namespace vork::host
