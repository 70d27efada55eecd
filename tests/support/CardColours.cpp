#include "CardColours.h"

#include <cstdlib>

namespace vork::testing {
namespace {

// Within a few steps in each channel: hosts scale the icon, and its edges blend.
bool near(std::uint32_t pixel, std::uint32_t rgb) {
  for (const int shift : {16, 8, 0}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > 6) return false;
  }
  return true;
}

}  // namespace

CardColours cardColoursIn(const Frame& screen) {
  CardColours found;
  for (const std::uint32_t pixel : screen.rgb) {
    found.gold += near(pixel, 0xFFD54A);
    found.swapped += near(pixel, 0x4AD5FF);
    found.ground += near(pixel, 0x16182A);
  }
  return found;
}

}  // namespace vork::testing
