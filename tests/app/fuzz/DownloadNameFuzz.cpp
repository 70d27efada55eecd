// Fuzz harness: the name a server suggests for a download (the first line of the input), and the
// files already in the download folder (the other lines, as names).
//
// Properties, on every input:
// - the safe name is one plain name: not empty, no "/" or "\", not "." or "..", no leading dot,
//   no control character (C0, DEL, or C1 in UTF-8), no leading or trailing blank, at most 240 bytes,
//   and valid UTF-8 when the suggestion was; making a safe name safe again leaves it as it is;
// - the path chosen lies directly in the download folder, its name is safe the same way (the
//   " (N)" added before the extension included) and within 255 bytes, and no file already there
//   has that name.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "app/DownloadName.h"
#include "tests/support/FuzzCheck.h"
#include "widget/LunarDocument.h"

using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "download name";

void checkPlainName(std::string_view name, bool utf8, std::size_t maxBytes, std::string_view input) {
  check(!name.empty() && name != "." && name != "..", kHarness, "an empty name, . or ..", input);
  check(name.find_first_of("/\\") == std::string_view::npos, kHarness, "a name with a separator", name);
  check(name.front() != '.', kHarness, "a hidden name", name);
  check(name.front() != ' ' && name.front() != '\t' && name.back() != ' ' && name.back() != '\t', kHarness,
        "a name with a leading or trailing blank", name);
  check(name.size() <= maxBytes, kHarness, "a name too long", name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto u = static_cast<unsigned char>(name[i]);
    check(u >= 0x20 && u != 0x7f, kHarness, "a name with a control character", name);
    if (u == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      check(next < 0x80 || next > 0x9f, kHarness, "a name with a C1 control character", name);
    }
  }
  if (utf8) check(ShiftData::isValidUTF8(name), kHarness, "a name that is not UTF-8 from one that was", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view suggested = input.substr(0, input.find('\n'));
  const bool utf8 = ShiftData::isValidUTF8(suggested);

  const std::string name = vork::app::safeDownloadName(suggested);
  checkPlainName(name, utf8, 240, suggested);
  check(vork::app::safeDownloadName(name) == name, kHarness, "a safe name that is not safe as it is", name);

  const std::filesystem::path folder = "/home/user/Downloads";
  std::set<std::filesystem::path> existing;
  for (input.remove_prefix(std::min(input.size(), suggested.size() + 1)); !input.empty();) {
    const std::string_view line = input.substr(0, input.find('\n'));
    existing.insert(folder / line);
    input.remove_prefix(std::min(input.size(), line.size() + 1));
  }
  const auto path = vork::app::uniqueDownloadPath(folder, suggested,
                                                  [&](const std::filesystem::path& p) { return existing.contains(p); });
  if (!path) {
    check(existing.size() >= 10000, kHarness, "no free name while few files are there", name);
    return 0;
  }
  check(path->parent_path() == folder, kHarness, "a path outside the download folder", path->string());
  check(!existing.contains(*path), kHarness, "an existing file chosen", path->string());
  checkPlainName(path->filename().string(), utf8, 255, suggested);
  return 0;
}
