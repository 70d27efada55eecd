#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vork::cardview {

// Pixels as the renderer left them: rows top to bottom, each pixel one 32-bit word 0xAARRGGBB
// with the colour premultiplied by alpha (Cairo's ARGB32 and GDK's default memory format).
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width × height

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// 0xAARRGGBB of an opaque colour given by its 8-bit components.
constexpr std::uint32_t opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
}

}  // namespace vork::cardview
