#include "host/cards/CardPosition.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/XdgDirs.h"

namespace vork::host {
namespace {

constexpr int kLargestCoordinate = 32767;  // X11 positions are signed 16-bit

std::optional<int> coordinate(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || text.front() == '-') return {};
  if (value > kLargestCoordinate) return {};
  return value;
}

}  // namespace

std::optional<CardPosition> parseCardPosition(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return {};
  const auto x = coordinate(text.substr(0, comma));
  const auto y = coordinate(text.substr(comma + 1));
  if (!x || !y) return {};
  return CardPosition{*x, *y};
}

std::string formatCardPosition(CardPosition position) {
  return std::to_string(position.x) + "," + std::to_string(position.y);
}

std::filesystem::path cardPositionFile() {
  const auto state = xdgBaseFolder(XdgBase::state);
  if (!state) return {};
  return *state / "VORKWidget" / "card-position";
}

std::optional<CardPosition> loadCardPosition(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return {};
  std::string line;
  if (!std::getline(in, line)) return {};
  return parseCardPosition(line);
}

Result<> saveCardPosition(const std::filesystem::path& file, CardPosition position) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
  return writeFileAtomically(file, formatCardPosition(position) + "\n", NewFileMode::ownerOnly);  // private state
}

}  // namespace vork::host
