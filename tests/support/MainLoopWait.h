#pragma once

#include <chrono>
#include <functional>

namespace vork::testing {

// Runs this thread's default GLib main context until `done` holds or `limit` has passed; whether
// it holds. The context sleeps until one of its sources fires (a bus message, a WebKit signal, the
// deadline's own timer) and `done` is asked again after each wake-up: no periodic tick.
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vork::testing
