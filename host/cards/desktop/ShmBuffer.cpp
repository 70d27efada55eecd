/*
 * Builds the shared memory of one frame step by step. Each resource goes into the half-built
 * object as soon as it exists, so an early return on failure lets the destructor release what was
 * acquired so far.
 */
#include "host/cards/desktop/ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

namespace vork::host {

Result<std::unique_ptr<ShmBuffer>> ShmBuffer::create(wl_shm* shm, int width, int height) {
  std::unique_ptr<ShmBuffer> b(new ShmBuffer());
  // Four bytes a pixel and no padding between rows: 213 by 100 pixels give a stride of 852, 85200
  // bytes and 21300 words.
  const int stride = width * 4;
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  b->file_ = UniqueFd(::memfd_create("vork-card", MFD_CLOEXEC));
  if (!b->file_) return fail(Error::system("cannot make the card's pixel file"));
  if (::ftruncate(b->file_.get(), static_cast<off_t>(bytes)) != 0)
    return fail(Error::system("cannot size the card's pixel file"));
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, b->file_.get(), 0);
  if (memory == MAP_FAILED) return fail(Error::system("cannot map the card's pixel file"));
  b->memory_ = memory;
  b->words_ = bytes / 4;
  wl_shm_pool* pool = wl_shm_create_pool(shm, b->file_.get(), static_cast<std::int32_t>(bytes));
  b->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the pool's memory: the pool itself is needed no longer.
  wl_shm_pool_destroy(pool);
  static constexpr wl_buffer_listener kListener{.release = &ShmBuffer::release};
  // The listener keeps the object's address, which stays the same when the unique_ptr is moved to
  // the caller.
  wl_buffer_add_listener(b->buffer_, &kListener, b.get());
  return b;
}

ShmBuffer::~ShmBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (memory_) ::munmap(memory_, words_ * 4);
}

void ShmBuffer::release(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }

}  // namespace vork::host
