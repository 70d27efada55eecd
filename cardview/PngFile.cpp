#include "cardview/PngFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cardview/PangoCairoRef.h"

namespace vork::cardview {

std::string encodePng(const Bitmap& bitmap) {
  // Cairo only reads the pixels to encode them; ARGB32 rows of whole words need no padding.
  auto* pixels = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data()));
  const auto surface = detail::Ref<cairo_surface_t>::adopt(
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.width * 4));
  std::string out;
  cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

namespace {

std::string failure(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::string> writeFileAtomically(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failure("cannot create a file beside", path, errno);
  auto cleanup = [&](const std::string& message) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::optional<std::string>(message);
  };
  // mkstemp makes the file private; the card is an ordinary document.
  if (::fchmod(fd, 0644) != 0) return cleanup(failure("cannot set the mode of", temp, errno));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cleanup(failure("cannot write", temp, errno));
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return cleanup(failure("cannot flush", temp, errno));
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure("cannot close", temp, error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure("cannot rename a temporary file to", path, error);
  }
  return std::nullopt;
}

}  // namespace vork::cardview
