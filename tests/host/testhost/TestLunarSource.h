#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "widget/ShiftProvider.h"
#include "widget/ShiftWidget.h"

namespace vork::testing {

// The provider as the test hosts run it: the lunar source comes from the test that started the
// host (VORK_TEST_LUNAR_ORIGIN, VORK_TEST_LUNAR_SUITE and VORK_TEST_LUNAR_TIMEOUT in seconds), never
// from the site the build was made for. A host started without them stops.
inline ShiftProvider withTestLunarSource(const ShiftProvider& provider) {
  const char* origin = std::getenv("VORK_TEST_LUNAR_ORIGIN");
  const char* suite = std::getenv("VORK_TEST_LUNAR_SUITE");
  const char* timeout = std::getenv("VORK_TEST_LUNAR_TIMEOUT");
  if (!origin || !suite || !timeout) {
    std::fputs("test host: VORK_TEST_LUNAR_ORIGIN, VORK_TEST_LUNAR_SUITE and VORK_TEST_LUNAR_TIMEOUT must be set\n",
               stderr);
    std::exit(70);
  }
  return provider.withLunarSource(
      {.baseURL = origin, .suiteName = suite, .timeoutInterval = std::chrono::seconds(std::atoi(timeout))});
}

// The widget's configuration with that provider.
inline ShiftWidget::Configuration withTestLunarSource(ShiftWidget::Configuration config) {
  config.provider = withTestLunarSource(config.provider);
  return config;
}

}  // namespace vork::testing
