#pragma once

#include <string>

namespace vork::testing {

// A private X display. Xvfb picks a free display number itself and reports it through
// -displayfd, so tests running side by side never race for a number. The server is stopped and
// reaped when the object goes, and dies with this process if a test crashes.
class Xvfb {
 public:
  Xvfb();  // throws std::runtime_error when Xvfb cannot be started (package xvfb)
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }  // ":N", for DISPLAY

 private:
  int pid_ = -1;
  std::string display_;
};

}  // namespace vork::testing
