#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vork::testing {

class ScratchHome;
class TempDir;
class Xvfb;

// What a WebKit test process needs once: a private Xvfb display with GTK open on it, a scratch
// home for whatever runs before the first test, and a temporary folder of its own (TMPDIR) under
// which every later scratch folder of the process is made. WebKit's network process writes into a
// data folder lazily, even after the test that owned it removed it; such late writes land in that
// folder and go with it at the end. The display's own session bus is the process's: a stale
// bus address would make WebKit think it runs inside a Flatpak and skip its sandbox. Register
// it in each test file with
//   const auto* env = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);
class DisplayEnvironment : public ::testing::Environment {
 public:
  // The screen in device pixels (as Xvfb takes it) and GTK's scale on it: a phone as Phosh runs
  // it is 720x1440x24 at scale 2, 360×720 points.
  struct Shape {
    std::string screen = "1280x800x24";
    int scale = 1;
  };
  DisplayEnvironment();
  explicit DisplayEnvironment(Shape shape);
  ~DisplayEnvironment() override;
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<TempDir> temporary_;
  std::unique_ptr<ScratchHome> home_;
  std::unique_ptr<Xvfb> xvfb_;
  Shape shape_;
};

}  // namespace vork::testing
