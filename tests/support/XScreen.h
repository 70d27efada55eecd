#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Frame.h"

struct _XDisplay;

namespace vork::testing {

// What an X display shows, read from its root window (XGetImage) on a connection of the test's own.
// Nothing tells a client when another client's drawing reaches the screen; the DAMAGE extension
// comes closest: a damage object on the root window reports every drawing on the screen, and the
// screen is read again after each.
class XScreen {
 public:
  // Connects to `display`; throws std::runtime_error when it cannot, or when the server has no
  // DAMAGE.
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  // Reads the screen until `holds` is true of it, or `limit` passes: whether it came to hold. The
  // first read comes at once, each later one once something has been drawn since the last.
  bool waitFor(const std::function<bool(const Frame&)>& holds,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The last frame read, for a failure's message.
  const Frame& last() const { return last_; }

 private:
  Frame read() const;

  std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> display_;
  int damageEvent_ = 0;  // the extension's first event code
  unsigned long damage_ = 0;
  Frame last_;
};

}  // namespace vork::testing
