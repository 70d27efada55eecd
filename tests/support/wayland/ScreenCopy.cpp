#include "ScreenCopy.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "base/UniqueFd.h"
#include "host/cards/desktop/WaylandProxy.h"
#include "screencopy-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

namespace vork::testing {
namespace {

using Clock = std::chrono::steady_clock;

using host::WlOwned;

// One of the compositor's outputs, under the name it gives it (HEADLESS-1 …).
struct Output {
  std::uint32_t global = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* described = nullptr;
  std::string name;

  ~Output() {
    if (described) zxdg_output_v1_destroy(described);
    if (output) wl_output_destroy(output);
  }
};

// One copy of an output: a buffer in shared memory that the compositor writes the frame into.
struct Copy {
  enum class State { waiting, ready, failed };
  wl_shm* shm = nullptr;
  State state = State::waiting;
  zwlr_screencopy_frame_v1* frame = nullptr;
  wl_buffer* buffer = nullptr;
  void* pixels = MAP_FAILED;
  std::size_t size = 0;
  std::uint32_t format = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool yInverted = false;

  ~Copy() {
    if (frame) zwlr_screencopy_frame_v1_destroy(frame);
    if (buffer) wl_buffer_destroy(buffer);
    if (pixels != MAP_FAILED) ::munmap(pixels, size);
  }

  // The compositor says what buffer it writes into: one is made, and the copy asked for.
  void allocate(std::uint32_t shmFormat, int w, int h, int bytesPerRow) {
    format = shmFormat;
    width = w;
    height = h;
    stride = bytesPerRow;
    size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const UniqueFd fd(::memfd_create("screen-copy", MFD_CLOEXEC));
    if (!fd || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 ||
        (pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0)) == MAP_FAILED) {
      state = State::failed;
      return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd.get(), static_cast<std::int32_t>(size));
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    wl_shm_pool_destroy(pool);
    // "With damage": the compositor copies the first frame it draws after something on the output
    // changed since this connection's last copy (the first copy of an output at once).
    zwlr_screencopy_frame_v1_copy_with_damage(frame, buffer);
  }
};

// Where red and blue stand in a 32-bit pixel of a wl_shm format, read as a native word.
enum class Channels {
  redHigh,  // 0x..RRGGBB, as Cairo's ARGB32
  blueHigh  // 0x..BBGGRR
};

std::optional<Channels> channelsOf(std::uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      return Channels::redHigh;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
      return Channels::blueHigh;
    default:
      return std::nullopt;
  }
}

}  // namespace

struct ScreenCopy::Connection {
  WlOwned<wl_display, wl_display_disconnect> display;
  WlOwned<wl_registry, wl_registry_destroy> registry;
  WlOwned<wl_shm, wl_shm_destroy> shm;
  WlOwned<zwlr_screencopy_manager_v1, zwlr_screencopy_manager_v1_destroy> manager;
  WlOwned<zxdg_output_manager_v1, zxdg_output_manager_v1_destroy> outputManager;
  std::vector<std::unique_ptr<Output>> outputs;  // in the order the compositor announced them
  Frame last;

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<Connection*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      self->shm.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && version >= 2) {
      // Version 2 brings the copy with damage; 3's buffer choices are not needed here.
      self->manager.reset(static_cast<zwlr_screencopy_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 2)));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && version >= 2) {
      // Version 2 brings the output's name.
      self->outputManager.reset(
          static_cast<zxdg_output_manager_v1*>(wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2)));
      for (auto& o : self->outputs) self->describe(*o);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
      auto o = std::make_unique<Output>();
      o->global = name;
      // Version 1, without a listener: nothing it tells is needed beyond the name, which comes
      // through the output manager.
      o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
      self->describe(*o);
      self->outputs.push_back(std::move(o));
    }
  }

  static void globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& outputs = static_cast<Connection*>(data)->outputs;
    std::erase_if(outputs, [&](const std::unique_ptr<Output>& o) { return o->global == name; });
  }

  void describe(Output& o) const {
    if (!outputManager || o.described) return;
    o.described = zxdg_output_manager_v1_get_xdg_output(outputManager.get(), o.output);
    static const zxdg_output_v1_listener listener{
        [](void*, zxdg_output_v1*, int, int) {},
        [](void*, zxdg_output_v1*, int, int) {},
        [](void*, zxdg_output_v1*) {},
        [](void* data, zxdg_output_v1*, const char* name) { static_cast<Output*>(data)->name = name; },
        [](void*, zxdg_output_v1*, const char*) {},
    };
    zxdg_output_v1_add_listener(o.described, &listener, &o);
  }

  // The output under `name` (the first one when empty) once the compositor has named it.
  Output* find(const std::string& name) const {
    for (const auto& o : outputs)
      if (!o->name.empty() && (name.empty() || o->name == name)) return o.get();
    return nullptr;
  }

  // Handles the compositor's events until `done` holds; false when `deadline` passes first or the
  // connection breaks.
  bool dispatchUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    wl_display* d = display.get();
    for (;;) {
      if (wl_display_dispatch_pending(d) < 0) return false;
      if (done()) return true;
      if (wl_display_prepare_read(d) != 0) continue;  // more events already queued
      if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        return false;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{wl_display_get_fd(d), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        wl_display_cancel_read(d);
        return false;
      }
      if (wl_display_read_events(d) < 0) return false;
    }
  }

  // Asks for the output's next frame that shows a change.
  std::unique_ptr<Copy> capture(Output& o) {
    auto copy = std::make_unique<Copy>();
    copy->shm = shm.get();
    copy->frame = zwlr_screencopy_manager_v1_capture_output(manager.get(), 0, o.output);
    static const zwlr_screencopy_frame_v1_listener listener{
        .buffer =
            [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
               std::uint32_t stride) {
              static_cast<Copy*>(data)->allocate(format, static_cast<int>(width), static_cast<int>(height),
                                                 static_cast<int>(stride));
            },
        .flags =
            [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
              static_cast<Copy*>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
            },
        .ready = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                    std::uint32_t) { static_cast<Copy*>(data)->state = Copy::State::ready; },
        .failed = [](void* data, zwlr_screencopy_frame_v1*) { static_cast<Copy*>(data)->state = Copy::State::failed; },
        .damage = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
        .linux_dmabuf = nullptr,  // version 3 only
        .buffer_done = nullptr,   // version 3 only
    };
    zwlr_screencopy_frame_v1_add_listener(copy->frame, &listener, copy.get());
    return copy;
  }

  // The copy's pixels as a frame, top row first.
  static std::optional<Frame> pixelsOf(const Copy& copy) {
    const auto channels = channelsOf(copy.format);
    if (!channels) return std::nullopt;
    Frame f;
    f.width = copy.width;
    f.height = copy.height;
    f.rgb.reserve(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
    const auto* bytes = static_cast<const unsigned char*>(copy.pixels);
    for (int y = 0; y < f.height; ++y) {
      const int row = copy.yInverted ? f.height - 1 - y : y;
      const auto* words =
          reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(row) * copy.stride);
      for (int x = 0; x < f.width; ++x) {
        const std::uint32_t w = words[x];
        switch (*channels) {
          case Channels::redHigh:
            f.rgb.push_back(w & 0xFFFFFF);
            break;
          case Channels::blueHigh:
            f.rgb.push_back(((w & 0xFF) << 16) | (w & 0xFF00) | ((w >> 16) & 0xFF));
            break;
        }
      }
    }
    return f;
  }
};

ScreenCopy::ScreenCopy(const std::filesystem::path& socket) : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  c.display.reset(wl_display_connect(socket.c_str()));
  if (!c.display) throw std::runtime_error("cannot connect to the compositor at " + socket.string());
  c.registry.reset(wl_display_get_registry(c.display.get()));
  static const wl_registry_listener listener{&Connection::global, &Connection::globalRemove};
  wl_registry_add_listener(c.registry.get(), &listener, &c);
  // The globals, then what the outputs say of themselves (their names).
  if (wl_display_roundtrip(c.display.get()) < 0 || wl_display_roundtrip(c.display.get()) < 0)
    throw std::runtime_error("the compositor closed the connection");
  if (!c.shm || !c.manager || !c.outputManager)
    throw std::runtime_error("the compositor offers no shared memory, screencopy or output names");
}

ScreenCopy::~ScreenCopy() = default;

const Frame& ScreenCopy::last() const { return connection_->last; }

bool ScreenCopy::waitFor(const std::function<bool(const Frame&)>& holds, const std::string& output,
                         std::chrono::milliseconds limit) {
  Connection& c = *connection_;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    Output* o = nullptr;
    if (!c.dispatchUntil([&] { return (o = c.find(output)) != nullptr; }, deadline)) return false;
    const std::uint32_t global = o->global;
    const auto copy = c.capture(*o);
    if (!c.dispatchUntil([&] { return copy->state != Copy::State::waiting; }, deadline)) return false;
    // A copy fails when its output goes (its global with it) before the frame is drawn.
    if (copy->state == Copy::State::failed) {
      if (!c.dispatchUntil([&] { return c.find(output) == nullptr || c.find(output)->global != global; }, deadline))
        return false;
      continue;
    }
    const auto frame = Connection::pixelsOf(*copy);
    if (!frame) throw std::runtime_error("the compositor copies the screen in a pixel format the tests do not read");
    c.last = *frame;
    if (holds(c.last)) return true;
  }
}

}  // namespace vork::testing
