#pragma once

#include <filesystem>
#include <memory>

namespace vork::testing {

enum class SwipeDirection {
  back,     // fingers moving right: the page before
  forward,  // fingers moving left: the page after
};

// A pointer that the test moves itself, on a wlroots compositor's seat, through the
// virtual-pointer protocol: what a touchpad would send, without one. Every call returns once
// the compositor has taken in what it sent.
class VirtualPointer {
 public:
  // Connects to the compositor listening on `socket`; throws std::runtime_error when it cannot
  // or when the compositor offers no virtual pointers.
  explicit VirtualPointer(const std::filesystem::path& socket);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  // Puts the pointer at (x, y) of a `width` × `height` layout, as a mouse that moved there.
  void moveTo(int x, int y, int width, int height);
  // A left click where the pointer is.
  void click();
  // One notch of a mouse wheel, down: a scroll that no touchpad gesture can take for its own.
  void wheelNotch();
  // A two-finger horizontal swipe on a touchpad, from touch to lift, at a touchpad's pace.
  void swipe(SwipeDirection direction);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace vork::testing
