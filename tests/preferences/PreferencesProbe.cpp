// prefs_probe get SUITE KEY        prints the value (exit 1 when absent)
// prefs_probe set SUITE KEY VALUE  writes it
#include <cstdio>
#include <string_view>

#include "preferences/Preferences.h"

// Exit codes tell the failures apart: 2 for a wrong command line, 3 when the suite does not open,
// 1 when a read or write fails or the key is absent. Messages go to stderr, so stdout carries the
// value alone.
int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (!((command == "get" && argc == 4) || (command == "set" && argc == 5))) {
    std::fputs("usage: prefs_probe get SUITE KEY | set SUITE KEY VALUE\n", stderr);
    return 2;
  }
  auto store = vork::prefs::Preferences::openSuite(argv[2]);
  if (!store) {
    std::fprintf(stderr, "prefs_probe: %s\n", store.error().message().c_str());
    return 3;
  }
  if (command == "set") {
    const auto written = store->setObjectForKey(argv[4], argv[3]);
    if (!written) std::fprintf(stderr, "prefs_probe: %s\n", written.error().message().c_str());
    return written ? 0 : 1;
  }
  const auto value = store->stringForKey(argv[3]);
  if (!value) std::fprintf(stderr, "prefs_probe: %s\n", value.error().message().c_str());
  // A stored empty text passes, since this tests presence, not length.
  if (!value || !*value) return 1;
  // Written by length, so embedded NULs survive.
  std::fwrite((*value)->data(), 1, (*value)->size(), stdout);
  return 0;
}
