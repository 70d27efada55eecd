/*
 * Walks the months in order and writes one document for each, stopping at the first error;
 * documents already written stay in place.
 */
#include "site/Generate.h"

#include <system_error>

#include "base/AtomicFile.h"

namespace vork::site {

Result<int> generateMonths(YearMonth from, YearMonth to, const std::filesystem::path& outDir) {
  int written = 0;
  for (YearMonth ym = from; ym <= to; ym = nextMonth(ym)) {
    const std::filesystem::path file = outDir / monthDocumentPath(ym);
    std::error_code ec;
    // Succeeds without change when the folder already exists, as after the first month.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fail(Error::failure("cannot create " + file.parent_path().string(), ec.message()));
    TRY(vork::writeFileAtomically(file, monthDocument(ym)));
    ++written;
  }
  return written;
}

}  // namespace vork::site
