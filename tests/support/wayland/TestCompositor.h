#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vork::testing {

// A Wayland compositor of the test's own (libwayland-server), for what no compositor in Debian 12
// offers the tests (sway 1.7 has no fractional scaling) or to look like one without a desktop
// layer (GNOME's). It offers surfaces, shared memory and one output, TEST-1, at a whole scale;
// the desktop layer (zwlr_layer_shell_v1) and fractional scaling (wp_viewporter with
// wp_fractional_scale_manager_v1, as KWin 5.27 has them) as asked. It records the buffers its
// clients commit, and runs on a thread of the test, on a socket in a runtime folder of its own.
class TestCompositor {
 public:
  enum class Layer { none, offered };
  enum class FractionalScaling { none, offered };
  struct Options {
    Layer layer = Layer::offered;
    FractionalScaling fractionalScaling = FractionalScaling::none;
    int outputScale = 1;  // wl_output.scale
    // In 120ths (150 is 1.25): told to each surface's wp_fractional_scale_v1 as it is made.
    std::uint32_t preferredScale = 120;
  };

  // A size in whole pixels, a buffer's or a logical one.
  struct Extent {
    int width = 0;
    int height = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
  };

  // What a commit of a new buffer showed.
  struct Commit {
    Extent buffer;                   // its pixels (wl_shm)
    int bufferScale = 1;             // wl_surface.set_buffer_scale
    std::optional<Extent> viewport;  // the viewport's destination, in logical pixels
    friend bool operator==(const Commit&, const Commit&) = default;
  };

  explicit TestCompositor(Options options);  // throws std::runtime_error when it cannot listen
  ~TestCompositor();
  TestCompositor(const TestCompositor&) = delete;
  TestCompositor& operator=(const TestCompositor&) = delete;

  // XDG_RUNTIME_DIR (the compositor's folder) and WAYLAND_DISPLAY (its socket's name), "NAME=value".
  std::vector<std::string> clientEnvironment() const;

  // Tells every surface's fractional scale object of a new preferred scale, and each made later.
  void setPreferredScale(std::uint32_t scale);

  // Whether the last buffer committed comes to be `expected` within `deadline`, as each commit is
  // recorded; when not, what was committed.
  ::testing::AssertionResult comesToCommit(const Commit& expected, std::chrono::milliseconds deadline) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "213x213 at buffer scale 1 onto 170x170", for messages.
void PrintTo(const TestCompositor::Commit& commit, std::ostream* out);

}  // namespace vork::testing
