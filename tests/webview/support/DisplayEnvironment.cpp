/*
 * Sets up the process's folders, display and environment variables, in that order, before GTK
 * opens, and removes them in reverse.
 */
#include "DisplayEnvironment.h"

#include <gtk/gtk.h>
#include <stdlib.h>

#include <ScratchHome.h>
#include <TempDir.h>
#include <Xvfb.h>

#include <exception>
#include <string>
#include <utility>

namespace vork::testing {

// Defined here, where the types the header only declares are complete, as unique_ptr needs to
// delete them.
DisplayEnvironment::DisplayEnvironment() = default;
DisplayEnvironment::DisplayEnvironment(Shape shape) : shape_(std::move(shape)) {}
DisplayEnvironment::~DisplayEnvironment() = default;

void DisplayEnvironment::SetUp() {
  try {
    temporary_ = std::make_unique<TempDir>();
    // Set before the home is made, so that its folder lands in this one.
    setenv("TMPDIR", temporary_->path().c_str(), 1);
    home_ = std::make_unique<ScratchHome>();
    home_->applyToThisProcess();
    xvfb_ = std::make_unique<Xvfb>(shape_.screen);
  } catch (const std::exception& e) {
    // FAIL returns from SetUp, so xvfb_ is never null below.
    FAIL() << e.what();
  }
  // GDK reads these variables when GTK initialises; set later, they would have no effect.
  setenv("GDK_BACKEND", "x11", 1);
  if (shape_.scale != 1) setenv("GDK_SCALE", std::to_string(shape_.scale).c_str(), 1);
  xvfb_->applyToThisProcess();
  ASSERT_TRUE(gtk_init_check()) << "GTK cannot open " << xvfb_->display();
}

void DisplayEnvironment::TearDown() {
  xvfb_.reset();
  home_.reset();
  temporary_.reset();
}

}  // namespace vork::testing
