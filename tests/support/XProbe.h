#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib's own header stays in XProbe.cpp: its macros (None, Bool, Status) clash with names in
// other headers.
struct _XDisplay;

namespace vork::testing {

using XWindow = unsigned long;  // an X window's id
constexpr XWindow kNoXWindow = 0;

// How a property's 32-bit items are to be read.
enum class XItems { atom, cardinal, window };

enum class ButtonAction { press, release };

// The test's own connection to an X display, looking at it as a pager or a panel would, and acting
// on it as a user or a settings daemon would. Windows come and go while it looks: a look at one
// that has just gone finds nothing, where Xlib's own error handler would end the test program.
class XProbe {
 public:
  explicit XProbe(const std::string& display);  // throws std::runtime_error when it cannot connect
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  XWindow root() const;
  // The window that owns the selection `name` (a system tray's _NET_SYSTEM_TRAY_S0, a window
  // manager's WM_S0); kNoXWindow when nobody does.
  XWindow selectionOwner(const char* name) const;

  // The property's items (nothing when it is not there, or not a list of 32-bit items).
  std::vector<unsigned long> property(XWindow w, const char* name, XItems items) const;
  // The names of an atom-list property's atoms.
  std::vector<std::string> atomNames(XWindow w, const char* name) const;

  // The window that the window manager manages (_NET_CLIENT_LIST) under this title.
  std::optional<XWindow> client(const std::string& title) const;
  // The mapped top-level window (a child of the root, as windows are where no window manager
  // reparents them) whose WM_CLASS instance is `instance`.
  std::optional<XWindow> mappedTopLevel(const std::string& instance) const;

  // A viewable window anywhere in the tree (a tray icon inside a panel, say) whose WM_CLASS instance
  // is `instance`.
  std::optional<XWindow> viewableWindow(const std::string& instance) const;
  XWindow parent(XWindow w) const;  // kNoXWindow for the root, or for a window that is gone
  // The root's children from the bottom of the stack up: the frames window managers put windows
  // in, override-redirect windows, and windows no manager took.
  std::vector<XWindow> stackingOrder() const;
  // The root's child that holds `w`: its frame where a window manager reparents it, else `w`
  // itself; kNoXWindow once it is gone.
  XWindow topLevelOf(XWindow w) const;

  std::pair<int, int> position(XWindow w) const;  // its top-left corner on the root window
  std::pair<unsigned, unsigned> size(XWindow w) const;
  std::pair<std::string, std::string> windowClass(XWindow w) const;  // WM_CLASS: instance, class
  std::string title(XWindow w) const;                                // WM_NAME

  bool viewable(XWindow w) const;  // mapped, and every window above it up to the root mapped too

  // Sets a property of atoms (by name) or of windows, as a window manager names itself and what it
  // supports on the root window.
  void setAtoms(XWindow w, const char* name, const std::vector<std::string>& atoms) const;
  void setWindows(XWindow w, const char* name, const std::vector<XWindow>& windows) const;
  // Maps a window of this connection's own, 200 by 150 pixels at `at`, straight away: for a display
  // without a window manager. The window goes with this connection.
  XWindow mapPlainWindow(std::pair<int, int> at) const;
  // To the bottom of the stack, as a client lowers its own window.
  void lower(XWindow w) const;

  // A move at someone's request, as a user's drag ends up.
  void move(XWindow w, int x, int y) const;
  // The workspace shown, as a pager asks the window manager for it (_NET_CURRENT_DESKTOP).
  void showDesktop(unsigned long desktop) const;
  // A list of 32-bit numbers on the root window, as a window manager sets _NET_WORKAREA.
  void setRootCardinals(const char* name, const std::vector<unsigned long>& values) const;
  // The resource database on the root window, as xrdb or a desktop's settings daemon sets it.
  void setResources(const std::string& text) const;
  // The pointer as a mouse moves it, and its primary button (XTest).
  void pointerTo(int x, int y) const;
  void primaryButton(ButtonAction action) const;
  // A key pressed and released, as a keyboard types it (XTest), by its keysym's name: "Escape",
  // "Down", "Return".
  void key(const char* name) const;
  void secondaryButton(ButtonAction action) const;

  // Does `act` (presses, motions) and waits until another client takes the pointer from `w`: a
  // window manager starting a move at the window's request. Until then a motion of the pointer
  // would move nothing.
  bool actUntilGrabbed(XWindow w, const std::function<void()>& act, std::chrono::milliseconds limit = kWaitLimit) const;

  // Does `act` (starts a program) and waits for the first startup-notification message
  // (_NET_STARTUP_INFO, sent to the root window) that begins with `prefix`: that message whole.
  std::optional<std::string> startupMessage(const std::function<void()>& act, const std::string& prefix,
                                            std::chrono::milliseconds limit = kWaitLimit) const;

  // A _NET_WM_MOVERESIZE request, as a window manager sees it: the root coordinates it names (where
  // the drag began) and its direction (8 a move, 11 the cancelling of one).
  struct MoveRequest {
    int x = 0;
    int y = 0;
    long direction = 0;
  };
  // Does `act` and waits for the next _NET_WM_MOVERESIZE request about `w` that reaches the root
  // window; requests that came during an earlier call and after its first are waiting too.
  std::optional<MoveRequest> nextMoveRequest(XWindow w, const std::function<void()>& act,
                                             std::chrono::milliseconds limit = kWaitLimit) const;

  // Maps an ordinary window of this connection's own, titled `title`, 200 by 150 pixels, asking
  // for `at` as its top-left corner, and waits until a window manager manages it
  // (lists it in _NET_CLIENT_LIST): the window; nothing when none did within `limit`. A window
  // manager may name itself (_NET_SUPPORTING_WM_CHECK) before it takes the map requests of the
  // display: a window that got mapped by the server alone meanwhile is mapped again. The window
  // goes with this connection.
  std::optional<XWindow> mapManagedWindow(const std::string& title, std::pair<int, int> at = {0, 0},
                                          std::chrono::milliseconds limit = kWaitLimit) const;

  // Waits until `condition` holds, asking it again after each event that could change it: a
  // change of structure (a window made, mapped, moved, resized) or of a property on the root
  // window or on `watched`. Sleeps on the connection between events; false when `limit` passes
  // first.
  bool waitFor(const std::function<bool()>& condition, XWindow watched = kNoXWindow,
               std::chrono::milliseconds limit = kWaitLimit) const;

  // Generous: it only has to happen at all, on a loaded machine running suites side by side.
  static constexpr std::chrono::milliseconds kWaitLimit{20'000};

 private:
  _XDisplay* dpy() const { return display_.get(); }
  unsigned long atom(const char* name) const;
  // The one wait on the connection: hands each event to `done` until it says so, or `limit` passes.
  bool nextEvents(const std::function<bool(const void* event)>& done, std::chrono::milliseconds limit) const;

  std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> display_;
};

}  // namespace vork::testing
