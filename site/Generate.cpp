#include "site/Generate.h"

#include <system_error>

#include "base/AtomicFile.h"

namespace vork::site {

GenerateResult generateMonths(YearMonth from, YearMonth to, const std::filesystem::path& outDir) {
  GenerateResult result;
  for (YearMonth ym = from; ym <= to; ym = nextMonth(ym)) {
    const std::filesystem::path file = outDir / monthDocumentPath(ym);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      result.error = "cannot create " + file.parent_path().string() + ": " + ec.message();
      return result;
    }
    if (auto error = vork::writeFileAtomically(file, monthDocument(ym))) {
      result.error = std::move(error);
      return result;
    }
    ++result.written;
  }
  return result;
}

}  // namespace vork::site
