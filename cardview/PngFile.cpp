/*
 * Encodes a bitmap as PNG in memory by wrapping its pixels, uncopied, in a Cairo surface and
 * collecting the encoder's output in a string.
 */
#include "cardview/PngFile.h"

#include <cairo.h>

#include "base/Handles.h"

namespace vork::cardview {

Result<std::string> encodePng(const Bitmap& bitmap) {
  // Cairo only reads the pixels to encode them; ARGB32 rows of whole words need no padding.
  auto* pixels = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data()));
  const auto surface = Ref<cairo_surface_t>::adopt(
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.width * 4));
  std::string out;
  // Cairo may deliver the file in several pieces, so each is appended; the lambda must capture
  // nothing to serve as a C callback, hence `out` travels as the closure.
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  if (status != CAIRO_STATUS_SUCCESS)
    return fail(Error::failure("cannot encode the card as PNG", cairo_status_to_string(status)));
  return out;
}

}  // namespace vork::cardview
