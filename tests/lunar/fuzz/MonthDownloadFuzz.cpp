// Fuzz harness: any bytes as a 2xx answer's body for a month document, fetched for a day. The month
// cache keeps such a body only when it answers that day (answeredLabel); everything else is a
// failed download, tried again at the next call.
//
// Properties, on every input and for each day key (two of the seed months' days, and one the input
// chooses with its first ten bytes):
// - a body that is kept is a month document (valid UTF-8, a JSON object), and the label it is kept
//   for is the one the lookup of that day in it gives, valid UTF-8;
// - a body that is not kept gives that day no label: nothing that answers the day is thrown away;
// - a kept body, stored in the month cache (a real SQLite store) and read back, answers the day
//   with the same label: what was judged is what is kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "preferences/Preferences.h"
#include "tests/support/FuzzCheck.h"
#include "tests/support/FuzzScratch.h"
#include "widget/LunarDocument.h"
#include "widget/MonthCache.h"

using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "month download";

// The month cache's store, in a scratch folder removed when the process ends.
class ScratchStore {
 public:
  ScratchStore() : folder_("download") {
    auto opened = vork::prefs::Preferences::openFile(folder_.path() / "cache.sqlite");
    if (!opened) std::abort();
    store_.emplace(std::move(*opened));
  }
  ~ScratchStore() { store_.reset(); }
  vork::prefs::Preferences& get() { return *store_; }

 private:
  vork::fuzz::FuzzScratch folder_;
  std::optional<vork::prefs::Preferences> store_;
};

ScratchStore& store() {
  static ScratchStore s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view keys[] = {"2026-12-16", "2023-03-22", bytes.substr(0, 10)};
  for (const std::string_view key : keys) {
    const std::optional<std::string> kept = ShiftData::answeredLabel(bytes, key);
    const std::string looked = ShiftData::lunarLabelInDocument(bytes, key);
    if (!kept) {
      check(looked.empty(), kHarness, "a body that answers the day was not kept", looked);
      continue;
    }
    check(ShiftData::isMonthDocument(bytes), kHarness, "a body kept that is no month document");
    check(*kept == looked, kHarness, "kept for another label than the day's", *kept);
    check(ShiftData::isValidUTF8(*kept), kHarness, "a label that is not UTF-8");

    auto& cache = store().get();
    check(ShiftData::writeMonthCache(cache, key.substr(0, 7), bytes).has_value(), kHarness,
          "the month cache could not be written");
    const ShiftData::MonthCache read = ShiftData::readMonthCache(cache);
    check(read.document.has_value(), kHarness, "the kept body is not in the month cache");
    check(ShiftData::lunarLabelInDocument(*read.document, key) == *kept, kHarness,
          "the stored body answers the day otherwise", *kept);
  }
  return 0;
}
