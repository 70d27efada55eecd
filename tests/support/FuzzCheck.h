#pragma once

// The one way a fuzz harness reports a property that does not hold: a line naming the harness,
// the property and the value, then abort(), which libFuzzer saves as a crash with its input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vork::fuzz {

inline void check(bool ok, std::string_view harness, std::string_view property, std::string_view value = {}) {
  if (ok) return;
  std::fprintf(stderr, "%.*s fuzz: property violated: %.*s", static_cast<int>(harness.size()), harness.data(),
               static_cast<int>(property.size()), property.data());
  if (!value.empty()) std::fprintf(stderr, " [%.*s]", static_cast<int>(value.size()), value.data());
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace vork::fuzz
