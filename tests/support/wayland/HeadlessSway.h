#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace vork::testing {

// A private Wayland compositor: sway 1.7 on wlroots' headless backend, drawing with pixman, in
// a runtime folder of its own, with one virtual output and no input devices (a test brings its
// own through the virtual-pointer protocol). sway refuses to run as root, so under root it runs
// as nobody (65534) and root clients reach its socket anyway. Stopped and reaped when the object
// goes, and killed with this process if a test crashes; its folder goes with it.
class HeadlessSway {
 public:
  HeadlessSway();  // throws std::runtime_error when sway cannot be started or never listens
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  static bool installed();  // whether the sway program is on this machine

  // The listening socket's full path, for a client that connects itself.
  const std::filesystem::path& socket() const { return socket_; }
  // sway's IPC socket (what swaymsg finds through SWAYSOCK), for SwayIpc.
  const std::filesystem::path& ipcSocket() const { return ipcSocket_; }
  // What a client program needs to reach sway: XDG_RUNTIME_DIR (sway's runtime folder) and
  // WAYLAND_DISPLAY (the socket's name in it), "NAME=value". WebKit's sandbox lets its web process
  // reach only a socket so named, so a full path in WAYLAND_DISPLAY is not enough.
  std::vector<std::string> clientEnvironment() const;
  // The output's size in pixels, as the configuration sets it.
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;
  // What sway wrote to its standard error so far, for a failure's message.
  std::string log() const;

 private:
  TempDir dir_;
  std::optional<ChildProcess> sway_;  // ends before its folder goes
  std::filesystem::path socket_;
  std::filesystem::path ipcSocket_;
};

}  // namespace vork::testing
