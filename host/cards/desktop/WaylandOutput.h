#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct wl_output;
struct wl_registry;

namespace vork::host {

// One of the compositor's outputs (wl_output): its name (version 4) and its integer scale, told
// after each `done` that follows a change.
class WaylandOutput {
 public:
  WaylandOutput(wl_registry* registry, std::uint32_t globalName, std::uint32_t version);
  ~WaylandOutput();
  WaylandOutput(const WaylandOutput&) = delete;
  WaylandOutput& operator=(const WaylandOutput&) = delete;

  wl_output* output() const { return output_; }
  std::uint32_t globalName() const { return globalName_; }
  const std::string& name() const { return name_; }
  int scale() const { return scale_; }
  // Called after each of the compositor's `done`, which ends a round of changes (the first one
  // tells the output's name); whether its scale changed.
  enum class Scale { same, changed };
  void onDone(std::function<void(Scale)> done) { done_ = std::move(done); }

 private:
  static void geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       const char*, const char*, std::int32_t) {}
  static void mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
  static void done(void* data, wl_output*);
  static void scaleEvent(void* data, wl_output*, std::int32_t factor);
  static void nameEvent(void* data, wl_output*, const char* name);
  static void description(void*, wl_output*, const char*) {}

  wl_output* output_ = nullptr;
  std::uint32_t globalName_;
  std::uint32_t version_;
  std::string name_;
  int scale_ = 1;
  int pendingScale_ = 1;
  std::function<void(Scale)> done_;
};

}  // namespace vork::host
