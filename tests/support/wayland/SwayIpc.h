#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "base/UniqueFd.h"

namespace vork::testing {

// A connection to sway's IPC socket (what swaymsg speaks): commands, queries and events, each
// payload a JSON text. Every call returns once sway has answered: a command has taken effect.
class SwayIpc {
 public:
  // Connects to the socket; throws std::runtime_error when it cannot.
  explicit SwayIpc(const std::filesystem::path& socket);

  // Runs sway commands ("output HEADLESS-1 scale 2"); sway's reply, one result per command.
  std::string command(const std::string& commands);
  // The layout tree (outputs, workspaces, windows).
  std::string tree();
  // The outputs, enabled or not.
  std::string outputs();
  // Asks for events of these kinds (a JSON array: ["window"]). sway tells of an event only to
  // those subscribed before it happens: from this call's return on, none is missed.
  void subscribe(const std::string& kinds);
  // The next event's payload, or nothing when none came within `limit`.
  std::optional<std::string> nextEvent(std::chrono::milliseconds limit);

 private:
  struct Message {
    std::uint32_t type = 0;
    std::string payload;
  };
  std::string request(std::uint32_t type, const std::string& payload);
  std::optional<Message> read(std::chrono::steady_clock::time_point deadline);

  UniqueFd fd_;
  std::deque<std::string> events_;  // events that came while a reply was awaited
};

}  // namespace vork::testing
