#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/Error.h"
#include "base/UniqueFd.h"

struct wl_shm;
struct wl_buffer;

namespace vork::host {

// One frame's pixels shared with the compositor: a memfd file mapped here and handed over as a
// wl_shm pool, with one ARGB8888 buffer over all of it (Cairo's ARGB32 on a little-endian machine).
// A card redraws a few times a day, so each frame takes a buffer of its own, let go once the
// compositor releases it.
class ShmBuffer {
 public:
  static Result<std::unique_ptr<ShmBuffer>> create(wl_shm* shm, int width, int height);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  std::span<std::uint32_t> pixels() { return {static_cast<std::uint32_t*>(memory_), words_}; }
  wl_buffer* buffer() const { return buffer_; }
  // Whether the compositor may still read the pixels: from the frame's commit to its release.
  bool busy() const { return busy_; }
  void markBusy() { busy_ = true; }

 private:
  ShmBuffer() = default;
  static void release(void* data, wl_buffer* buffer);

  UniqueFd file_;
  void* memory_ = nullptr;
  std::size_t words_ = 0;
  wl_buffer* buffer_ = nullptr;
  bool busy_ = false;
};

}  // namespace vork::host
