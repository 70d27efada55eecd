#pragma once

#include <gtest/gtest.h>

#include <ScratchHome.h>

namespace vork::testing {

// The base of every test that runs WebKit. The tests of one program share a process, so each
// starts from nothing an earlier one left: a home of its own, in the environment and in GLib's
// cached user folders (which WebKit's default data store follows), and GTK's dark-variant
// switch, which the shell's window sets for the whole process, back at its default.
class WebKitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const ScratchHome& home() const { return home_; }

 private:
  ScratchHome home_;
};

}  // namespace vork::testing
