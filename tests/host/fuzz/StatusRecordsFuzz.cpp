// Fuzz harness: any bytes as the records that `VORKWidget status` reads: a surface's record in the
// runtime folder and the download record in the state folder (host/status/).
//
// Properties, on every input:
// - whatever the bytes, a read gives no record or one whose text reads back as the same record:
//   what the writers write from what was read is never garbled;
// - a reason the record keeps is valid UTF-8 (a writer's dump would fail on anything else).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/status/DownloadRecord.h"
#include "host/status/SurfaceRecord.h"
#include "tests/support/FuzzCheck.h"

using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "status records";

void surfaceRecord(std::string_view bytes) {
  const auto read = vork::host::parseSurfaceRecord(bytes);
  if (!read) return;
  const std::string text = vork::host::surfaceRecordText(*read);
  check(vork::host::parseSurfaceRecord(text) == read, kHarness, "a surface record written back reads differently",
        text);
}

void downloadRecord(std::string_view bytes) {
  const auto read = vork::host::parseDownloadRecord(bytes);
  if (!read) return;
  const std::string text = vork::host::downloadRecordText(*read);
  check(vork::host::parseDownloadRecord(text) == read, kHarness, "a download record written back reads differently",
        text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  surfaceRecord(bytes);
  downloadRecord(bytes);
  return 0;
}
