#pragma once

#include <chrono>
#include <filesystem>

#include "base/Error.h"
#include "widget/ShiftProvider.h"

// The rotation's days in the overview of GNOME Shell: org.gnome.Shell.SearchProvider2 on the
// session bus, as its own name, for as long as it is asked.
namespace vork::host {

inline constexpr const char* kSearchBusName = "vork.mirtal.VORKWidget.SearchProvider";
inline constexpr const char* kSearchObjectPath = "/vork/mirtal/VORKWidget/SearchProvider";

struct SearchSetup {
  // Today's day, and every day found, on this provider's clock; the lunar labels from its month
  // cache only, so that no search waits on the network.
  ShiftProvider provider;
  // The crews' icons (a hicolor tree: hicolor/48x48/apps/vork-widget-jia.png); empty, or an icon not
  // in it, and a result names its icon for the icon theme to find.
  std::filesystem::path icons;
  // How long the service stays without a call before it ends.
  std::chrono::seconds idle{10};
  std::filesystem::path program;  // this program's file, to find the build's VORK beside it
};

// Serves the search provider on the session bus under kSearchBusName until it has been idle for
// `setup.idle`, SIGTERM or SIGINT comes, or the bus goes; then returns. An error when there is no
// session bus or the name is another's.
Result<> serveSearch(const SearchSetup& setup);

}  // namespace vork::host
