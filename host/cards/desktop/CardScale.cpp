/*
 * Works out how many pixels the card takes for each logical one. On X11 the dpi is picked from the
 * resource text and rounded to a whole scale; a fractional scale stays in 120ths, and pixelsAt
 * applies it to a length. Both kinds are held to the same limits.
 */
#include "host/cards/desktop/CardScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vork::host {
namespace {

constexpr double kBaseDpi = 96;
constexpr int kMinScale = 1;
constexpr int kMaxScale = 3;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The first line that starts with the name decides: if its value is unreadable the answer is
// nothing, even if a later line has a good one.
std::optional<double> xftDpi(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi:";
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    if (!line.starts_with(kName)) continue;
    const std::string_view value = trimmed(line.substr(kName.size()));
    double dpi = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // Written as !(dpi > 0) so that a NaN, which from_chars can parse, is refused along with zero
    // and negatives.
    if (error != std::errc() || rest != value.data() + value.size() || !(dpi > 0)) return std::nullopt;
    return dpi;
  }
  return std::nullopt;
}

int scaleForDpi(std::optional<double> dpi) {
  if (!dpi) return kMinScale;
  // 120 dpi is 1.25 and gives 1, 144 is 1.5 and gives 2, and 480 is 5, cut to 3.
  return clampScale(static_cast<int>(std::lround(*dpi / kBaseDpi)));
}

int clampScale(int scale) { return std::clamp(scale, kMinScale, kMaxScale); }

std::uint32_t clampFractionalScale(std::uint32_t scale) {
  // In 120ths the limits are 120 and 360.
  constexpr auto kLowest = static_cast<std::uint32_t>(kMinScale) * kFractionalScaleUnit;
  constexpr auto kHighest = static_cast<std::uint32_t>(kMaxScale) * kFractionalScaleUnit;
  return std::clamp(scale, kLowest, kHighest);
}

int pixelsAt(int logical, std::uint32_t scale) {
  // In whole numbers, so that a half is exactly a half: logical sizes are positive.
  const std::int64_t scaled = std::int64_t{logical} * scale;
  // Adding half a unit turns the division's cut into rounding: 170 * 150 is 25500, plus 60 is
  // 25560, and over 120 that is 213.
  return static_cast<int>((scaled + kFractionalScaleUnit / 2) / kFractionalScaleUnit);
}

}  // namespace vork::host
