// Fuzz harness: any bytes the site could send, read as a month document and searched for a day.
// The lookup must return (no crash, no hang, no sanitizer report) and give either the empty
// text or valid UTF-8 that the document holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "widget/LunarDocument.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "lunar document fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The day keys of the seed month documents, a key that is rarely there, and one that the input
  // chooses itself (its first ten bytes), so that mutations can reach any member.
  const std::string_view keys[] = {"2026-12-16", "2023-03-22", bytes.substr(0, 10)};
  const bool isDocument = ShiftData::isMonthDocument(bytes);
  for (const std::string_view key : keys) {
    const std::string label = ShiftData::lunarLabelInDocument(bytes, key);
    check(label.empty() || ShiftData::isValidUTF8(label), "a label that is not UTF-8");
    check(label.empty() || isDocument, "a label from a text that is no month document");
  }
  return 0;
}
