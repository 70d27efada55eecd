// Writes the tray's icons as a hicolor tree into the folder given, for the search provider's
// results: drawn once by the build, so that the provider itself draws nothing and links no Pango.
#include <cstdio>

#include "host/tray/TrayIconSet.h"
#include "host/tray/TrayIconTheme.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: vork_search_icons FOLDER\n", stderr);
    return 2;
  }
  auto drawn = vork::host::drawTrayIconsApart();
  const auto written = vork::host::writeTrayIconTheme(argv[1], drawn.icons);
  return written ? 0 : vork::reportError("vork_search_icons", written.error());
}
