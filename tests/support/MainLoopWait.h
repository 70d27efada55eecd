#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace vork::testing {

// Runs this thread's default GLib main context until `done` holds or `limit` has passed; whether
// it holds. The context sleeps until one of its sources fires (a bus message, a WebKit signal, the
// deadline's own timer) and `done` is asked again after each wake-up: no periodic tick. `what` says
// in a few words what `done` waits for ("the load of URL to finish or fail"): a case that overruns
// its deadline names it (Awaiting).
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::string_view what = {});

}  // namespace vork::testing
