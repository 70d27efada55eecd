#pragma once

#include <memory>

#include "base/Geometry.h"

namespace vork::appkit {

// A rectangular piece of the window's content, backed by one toolkit widget. The widget itself
// is visible only to adapters (ViewNative.h); the shell's own code sees this type alone.
class View {
 public:
  struct Native;  // defined in ViewNative.h

  explicit View(std::unique_ptr<Native> native);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The colour shown wherever the view's content has not painted.
  virtual void setBackgroundColor(Color color);

  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace vork::appkit
