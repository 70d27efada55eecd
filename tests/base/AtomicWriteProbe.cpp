// Writes "probe" to the file named by its argument, for tests that watch the system calls.
#include <cstdio>

#include "base/AtomicFile.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (auto error = vork::writeFileAtomically(argv[1], "probe")) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  return 0;
}
