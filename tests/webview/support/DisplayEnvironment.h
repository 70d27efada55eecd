#pragma once

#include <gtest/gtest.h>

#include <memory>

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
  DisplayEnvironment();
  ~DisplayEnvironment() override;
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<TempDir> temporary_;
  std::unique_ptr<ScratchHome> home_;
  std::unique_ptr<Xvfb> xvfb_;
};

}  // namespace vork::testing
