#include "DisplayEnvironment.h"

#include <gtk/gtk.h>
#include <stdlib.h>

#include <ScratchHome.h>
#include <TempDir.h>
#include <Xvfb.h>

#include <exception>

namespace vork::testing {

DisplayEnvironment::DisplayEnvironment() = default;
DisplayEnvironment::~DisplayEnvironment() = default;

void DisplayEnvironment::SetUp() {
  try {
    temporary_ = std::make_unique<TempDir>();
    setenv("TMPDIR", temporary_->path().c_str(), 1);
    home_ = std::make_unique<ScratchHome>();
    home_->applyToThisProcess();
    xvfb_ = std::make_unique<Xvfb>();
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  setenv("GDK_BACKEND", "x11", 1);
  xvfb_->applyToThisProcess();
  ASSERT_TRUE(gtk_init_check()) << "GTK cannot open " << xvfb_->display();
}

void DisplayEnvironment::TearDown() {
  xvfb_.reset();
  home_.reset();
  temporary_.reset();
}

bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A periodic wake-up, so that the loop re-checks the deadline even when nothing happens.
  const guint tick = g_timeout_add(
      50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  g_source_remove(tick);
  return ok;
}

void runMainLoopFor(std::chrono::milliseconds duration) {
  runMainLoopUntil([] { return false; }, duration);
}

}  // namespace vork::testing
