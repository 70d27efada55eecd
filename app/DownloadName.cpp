#include "app/DownloadName.h"

#include <cctype>
#include <string>

namespace vork::app {

namespace {

// Most Linux file systems take 255 bytes in a name; this leaves room for " (9999)".
constexpr std::size_t kMaxNameBytes = 240;

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Cuts at a UTF-8 character boundary, so a long name never ends in half a character.
std::string truncateUtf8(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

ResponseRoute routeResponse(bool canShowType, std::string_view contentDisposition) {
  if (!canShowType) return ResponseRoute::download;
  std::string_view type = contentDisposition.substr(0, contentDisposition.find(';'));
  while (!type.empty() && isSpace(type.front())) type.remove_prefix(1);
  while (!type.empty() && isSpace(type.back())) type.remove_suffix(1);
  constexpr std::string_view kAttachment = "attachment";
  if (type.size() != kAttachment.size()) return ResponseRoute::show;
  for (std::size_t i = 0; i < type.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(type[i])) != kAttachment[i]) return ResponseRoute::show;
  return ResponseRoute::download;
}

std::filesystem::path downloadFolder(std::string_view desktopFolder, const std::filesystem::path& home) {
  const std::filesystem::path named(desktopFolder);
  if (!desktopFolder.empty() && named.is_absolute()) return named;
  return home / "Downloads";
}

std::string safeDownloadName(std::string_view suggested) {
  // Both separators: a name from a Windows server may carry backslashes.
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (std::size_t i = 0; i < suggested.size(); ++i) {
    const auto u = static_cast<unsigned char>(suggested[i]);
    // C1 controls (U+0080..U+009F, C2 80..C2 9F in UTF-8) act on terminals as C0 ones do.
    if (u == 0xC2 && i + 1 < suggested.size() && (static_cast<unsigned char>(suggested[i + 1]) & 0xE0) == 0x80) {
      name += '_';
      ++i;
      continue;
    }
    name += (u < 0x20 || u == 0x7f) ? '_' : suggested[i];
  }
  const auto first = name.find_first_not_of(". \t");
  name = first == std::string::npos ? std::string() : name.substr(first);
  // Trimmed after the cut, which may leave a blank at the end.
  name = truncateUtf8(std::move(name), kMaxNameBytes);
  while (!name.empty() && isSpace(name.back())) name.pop_back();
  return name.empty() ? "download" : name;
}

std::optional<std::filesystem::path> uniqueDownloadPath(
    const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  const std::string name = safeDownloadName(suggested);
  // The number goes before the extension, so the copy still opens with the same program.
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 0; n < 10000; ++n) {
    const auto candidate = folder / (n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vork::app
