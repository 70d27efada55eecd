// Writes "probe" to the file named by its argument, for tests that watch the system calls.
#include "base/AtomicFile.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (const auto written = vork::writeFileAtomically(argv[1], "probe"); !written)
    return vork::reportError("atomic_write_probe", written.error());
  return 0;
}
