// VORK as the product runs it (the real AppDelegate, window and web shell), on a home page the
// test names in VORK_TEST_HOME_URL: the product's origin is compiled in, and the product takes no
// address at run time. Without the variable it stops at once.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/AppDelegate.h"

int main() {
  const char* home = std::getenv("VORK_TEST_HOME_URL");
  if (!home || !*home) {
    std::fputs("vork_app_test_host: VORK_TEST_HOME_URL is not set\n", stderr);
    return 2;
  }
  const std::string url = home;
  const auto ran = vork::appkit::applicationMain(
      {std::string(vork::app::kApplicationId) + ".Test", vork::appkit::WindowMode::normal},
      [url] { return std::make_shared<vork::app::AppDelegate>(url); });
  return ran ? 0 : vork::reportError("vork_app_test_host", ran.error());
}
