/*
 * Default life-cycle hooks that do nothing, plus the guarded first load of the view.
 */
#include "appkit/ViewController.h"

#include <cstdio>
#include <cstdlib>

#include "appkit/View.h"
#include "appkit/Window.h"
#include "base/Error.h"

namespace vork::appkit {

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

void ViewController::loadView() {}
void ViewController::viewDidLoad() {}
void ViewController::viewWillAppear(bool) {}
std::vector<KeyCommand> ViewController::keyCommands() { return {}; }
void ViewController::windowWillClose() {}

StatusBarStyle ViewController::preferredStatusBarStyle() const { return StatusBarStyle::defaultStyle; }

void ViewController::setNeedsStatusBarAppearanceUpdate() {
  // Without a window the request is dropped; makeKeyAndVisible reads the style anyway.
  if (window_) window_->updateStatusBarAppearance();
}

void ViewController::loadViewIfNeeded() {
  if (viewLoaded_) return;
  loadView();
  if (!view_) fatal("loadView installed no view");
  // Set before the hook runs, so a nested loadViewIfNeeded from viewDidLoad returns at once.
  viewLoaded_ = true;
  viewDidLoad();
}

}  // namespace vork::appkit
