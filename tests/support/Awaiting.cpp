#include "Awaiting.h"

#include <mutex>
#include <utility>

namespace vork::testing {
namespace {

struct Slot {
  std::mutex mutex;
  std::string what;
};

// The one slot of the process: a wait anywhere in the tests and the deadline's thread share it.
Slot& slot() {
  static Slot instance;
  return instance;
}

std::string exchangeAwaited(std::string what) {
  Slot& s = slot();
  const std::lock_guard lock(s.mutex);
  return std::exchange(s.what, std::move(what));
}

}  // namespace

Awaiting::Awaiting(std::string what) : outer_(exchangeAwaited(std::move(what))) {}

Awaiting::~Awaiting() { exchangeAwaited(std::move(outer_)); }

void Awaiting::now(std::string what) { exchangeAwaited(std::move(what)); }

std::string awaitedNow() {
  Slot& s = slot();
  const std::lock_guard lock(s.mutex);
  return s.what;
}

}  // namespace vork::testing
