/*
 * Converts a card position to and from "X,Y" text and keeps the last one in a state file. The same
 * parser serves typed arguments and the saved file, so a change to the format must be made in both
 * directions. Loading and saving return their errors, while startingPosition and rememberPosition
 * turn them into a message and let the card carry on.
 */
#include "host/cards/CardPosition.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"

namespace vork::host {
namespace {

constexpr int kLargestCoordinate = 32767;  // X11 positions are signed 16-bit

// The whole text must be a number from 0 to 32767. Parsing "40px" stops at the p, short of the
// end, and is refused; the check for a minus sign also turns away "-0", which would parse as 0.
std::optional<int> coordinate(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || text.front() == '-') return {};
  if (value > kLargestCoordinate) return {};
  return value;
}

}  // namespace

Result<CardPosition> positionArg(std::string_view text) {
  const auto comma = text.find(',');
  // Without a comma substr takes the whole text, and the missing y then refuses it. "40,50,60"
  // leaves "50,60" for y, which fails at its second comma.
  const auto x = coordinate(text.substr(0, comma));
  const auto y = comma == std::string_view::npos ? std::nullopt : coordinate(text.substr(comma + 1));
  if (!x || !y) return fail(Error::usage("not a position: '" + std::string(text) + "' (expected X,Y, e.g. 40,50)"));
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

Result<std::optional<CardPosition>> loadCardPosition(const std::filesystem::path& file) {
  const std::optional<std::string> text = TRY(readUserFile(file));
  if (!text) return std::nullopt;
  // Only the first line is parsed, because coordinate would refuse the newline that
  // saveCardPosition adds.
  const auto position = positionArg(text->substr(0, text->find('\n')));
  // Unreadable contents count as no saved position; only a failure to read the file is an error.
  if (!position) return std::nullopt;
  return *position;
}

Result<> saveCardPosition(const std::filesystem::path& file, CardPosition position) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
  return writeFileAtomically(file, formatCardPosition(position) + "\n", NewFileMode::ownerOnly);  // private state
}

std::optional<CardPosition> startingPosition(std::optional<CardPosition> given) {
  if (given) return given;
  const std::filesystem::path file = cardPositionFile();
  if (file.empty()) return std::nullopt;
  auto remembered = loadCardPosition(file);
  if (!remembered) {
    reportError("VORKWidget", remembered.error().withOutcome("the card starts at its first place"));
    return std::nullopt;
  }
  return *remembered;
}

void rememberPosition(CardPosition position) {
  const std::filesystem::path file = cardPositionFile();
  // An empty path means there is no state folder, so nothing is saved and nothing is reported.
  if (file.empty()) return;
  if (const auto saved = saveCardPosition(file, position); !saved)
    reportError("VORKWidget", Error::failure("cannot remember the card's place", saved.error().message()));
}

}  // namespace vork::host
