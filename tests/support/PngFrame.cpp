/*
 * Decodes a PNG through cairo and copies its pixels out row by row, top row first.
 */
#include "PngFrame.h"

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace vork::testing {

std::optional<Frame> loadPngFrame(const std::filesystem::path& file) {
  const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> s(
      cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
  // cairo reports a failed read through the surface's status, not by a null pointer.
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  Frame p;
  p.width = cairo_image_surface_get_width(s.get());
  p.height = cairo_image_surface_get_height(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  const unsigned char* data = cairo_image_surface_get_data(s.get());
  // Rows start stride bytes apart, which need not equal the width in bytes; pixel (x, y) ends up
  // at rgb[y * width + x].
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.rgb.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
  return p;
}

}  // namespace vork::testing
