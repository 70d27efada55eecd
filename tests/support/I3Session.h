#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScratchHome.h"
#include "Xvfb.h"

namespace vork::testing {

// An i3 desktop of the test's own: a private Xvfb with its private session bus, and on it i3 4.22
// with one bar along the top, whose i3bar holds the system tray (XEmbed only: it owns
// _NET_SYSTEM_TRAY_S0; nothing serves org.kde.StatusNotifierWatcher). The configuration lives in a
// scratch home, and i3's IPC socket in its runtime folder. Each part is waited for on what it does:
// i3 naming itself and managing a window mapped after that, i3bar owning the tray's selection.
// Everything is ended and reaped when the object goes.
class I3Session {
 public:
  // Throws std::runtime_error when a part does not start within its deadline.
  I3Session();
  // The same on an X display the test already has (and its bus): a tray manager that comes after
  // the program that looks for one.
  explicit I3Session(const Xvfb& on);
  ~I3Session();
  I3Session(const I3Session&) = delete;
  I3Session& operator=(const I3Session&) = delete;

  // Whether i3 and i3bar are on this machine (scripts/install-deps installs them).
  static bool installed();

  const std::string& display() const { return x_->display(); }
  const std::string& busAddress() const { return x_->busAddress(); }
  // "DISPLAY=…", "DBUS_SESSION_BUS_ADDRESS=…" and the like, for a program started on this desktop.
  std::vector<std::string> environment() const;
  // i3's IPC socket, for `i3-msg -s SOCKET`.
  std::filesystem::path ipcSocket() const;

  // The bar's height in pixels along the top of the screen (its font's line and padding).
  static constexpr int kBarHeight = 23;

 private:
  ChildOptions options() const;  // how each part is started

  void start();

  std::optional<Xvfb> ownX_;  // when the session brings its own display
  const Xvfb* x_;
  ScratchHome home_;
  std::optional<ChildProcess> wm_;
};

}  // namespace vork::testing
