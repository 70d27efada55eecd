// prefs_probe get SUITE KEY        prints the value (exit 1 when absent)
// prefs_probe set SUITE KEY VALUE  writes it
#include <cstdio>
#include <string_view>

#include "preferences/Preferences.h"

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (!((command == "get" && argc == 4) || (command == "set" && argc == 5))) {
    std::fputs("usage: prefs_probe get SUITE KEY | set SUITE KEY VALUE\n", stderr);
    return 2;
  }
  auto store = vork::prefs::Preferences::openSuite(argv[2]);
  if (!store) {
    std::fputs("prefs_probe: cannot open the suite\n", stderr);
    return 3;
  }
  if (command == "set") return store->setObjectForKey(argv[4], argv[3]) ? 0 : 1;
  const auto value = store->stringForKey(argv[3]);
  if (!value) return 1;
  std::fwrite(value->data(), 1, value->size(), stdout);
  return 0;
}
