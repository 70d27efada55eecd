#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "host/tray/TrayIcon.h"

namespace vork::host {

// Whether the screen has a system tray manager (_NET_SYSTEM_TRAY_S<screen> owned).
enum class XembedManager { present, absent };

struct XembedHandlers {
  std::function<void(XembedManager)> manager;  // a manager came, or the one there went
  std::function<void()> activate;              // the primary button clicked on the icon
  std::function<void(int x, int y)> menu;      // the secondary button clicked, at root coordinates
  std::function<void(const Error&)> failed;    // the display closed, or a dock could not be asked
};

// The tray's icon as an XEmbed system tray icon (the freedesktop system tray protocol), for trays
// that host no status notifier items (i3bar, Budgie, lxpanel, tint2, IceWM): an icon window of its
// own, docked with the screen's tray manager while asked to, drawn from the item's pixmaps at the
// size nearest the one the tray gives it. It follows the manager: one that goes takes the icon with
// it, one that comes gets it docked again. Its X connection is watched on the GLib main loop. Only
// its .cpp includes xcb and cairo.
class XembedIcon {
 public:
  // Connects to the X display of $DISPLAY; nullptr without one (a Wayland-only session), an error
  // when it cannot be opened.
  static Result<std::unique_ptr<XembedIcon>> open(XembedHandlers handlers);
  ~XembedIcon();
  XembedIcon(const XembedIcon&) = delete;
  XembedIcon& operator=(const XembedIcon&) = delete;

  XembedManager manager() const;

  // Docks the icon with the manager there is, and with each one that comes, until undock().
  void dock();
  void undock();

  // The icon at every size it comes in (kTrayIconSizes); drawn at once where it is docked.
  void show(const std::vector<TrayPixmap>& icon);

 private:
  XembedIcon();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The pixmap of `icon` whose size is nearest to `side` pixels (the larger of two as near), among
// those whose bytes fill their size; nullptr when there is none.
const TrayPixmap* nearestPixmap(const std::vector<TrayPixmap>& icon, int side);

}  // namespace vork::host
