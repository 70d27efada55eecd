#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Frame.h"

namespace vork::testing {

// What a wlroots compositor (sway) shows on its outputs, read on a connection of the test's own
// through the compositor's screencopy protocol. Nothing tells a client when another client's
// drawing reaches the screen; a copy "with damage" is the next best thing: the compositor
// answers it only once something on the output has changed since the last copy.
class ScreenCopy {
 public:
  // Connects to the compositor listening on `socket`; throws std::runtime_error when it cannot
  // or when the compositor offers no screencopy.
  explicit ScreenCopy(const std::filesystem::path& socket);
  ~ScreenCopy();
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  // Reads frames of the output named `output` (the first output when empty) until `holds` is
  // true of one, or `limit` passes: whether it came to hold. The first frame comes at once, each
  // later one once the output has changed: between frames the wait sleeps on the connection. An
  // output that is not there yet (or gone) is waited for.
  bool waitFor(const std::function<bool(const Frame&)>& holds, const std::string& output = {},
               std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The last frame read, for a failure's message.
  const Frame& last() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace vork::testing
