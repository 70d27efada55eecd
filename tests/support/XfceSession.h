#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScratchHome.h"
#include "Xvfb.h"

namespace vork::testing {

// An Xfce 4.18 desktop of the test's own: a private Xvfb with its private session bus, and on them
// xfconfd, the window manager (xfwm4) and one panel holding only the notification area (the
// systray plugin, which serves org.kde.StatusNotifierWatcher), all in a scratch home whose
// XDG_CONFIG_HOME holds the panel's settings (xfconf's xfce4-panel channel). Each part is waited
// for on what it does: xfconfd owning its name on the bus, xfwm4 naming itself and managing a
// window mapped after that, the panel owning the watcher's name. Everything is ended and reaped
// when the object goes, the panel first.
class XfceSession {
 public:
  // Throws std::runtime_error when a part does not start within its deadline.
  XfceSession();
  ~XfceSession();
  XfceSession(const XfceSession&) = delete;
  XfceSession& operator=(const XfceSession&) = delete;

  // Whether xfconfd, xfwm4 and xfce4-panel are on this machine (scripts/install-deps installs them).
  static bool installed();

  const std::string& display() const { return x_.display(); }
  const std::string& busAddress() const { return x_.busAddress(); }
  // "DISPLAY=…", "DBUS_SESSION_BUS_ADDRESS=…" and the like, for a program started on this desktop.
  std::vector<std::string> environment() const { return x_.environment(); }

  // The panel's height in pixels along the top of the screen, as its settings give it.
  static constexpr int kPanelHeight = 40;

 private:
  std::vector<std::string> sessionEnvironment() const;
  ChildOptions options() const;  // how each part is started

  Xvfb x_;
  ScratchHome home_;
  std::optional<ChildProcess> xfconfd_;
  std::optional<ChildProcess> wm_;
  std::optional<ChildProcess> panel_;
};

}  // namespace vork::testing
