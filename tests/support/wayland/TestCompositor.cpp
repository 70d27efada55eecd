/*
 * Runs a Wayland compositor that shows nothing and records the shared-memory buffers its clients
 * commit. It lives on a thread of its own: requests land in the free functions below, which
 * collect pending state in a Surface, until commit() applies it and passes a Commit to
 * Server::record(). The test waits in comesToCommit() for the newest record to match. The other
 * way round, post() queues a task and wakes the event loop, so that a running display is touched
 * by its own thread alone. Teardown stops and joins that thread before it destroys the clients'
 * objects.
 */
#include "TestCompositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <wayland-server.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "TempDir.h"
#include "base/UniqueFd.h"
#include "fractional-scale-v1-server.h"
#include "layer-shell-v1-server.h"
#include "viewporter-server.h"

namespace vork::testing {
namespace {

namespace fs = std::filesystem;
using Commit = TestCompositor::Commit;
using Extent = TestCompositor::Extent;

// The versions offered: what the desktop card is written for.
constexpr int kCompositorVersion = 4;
constexpr int kOutputVersion = 4;
constexpr int kLayerShellVersion = 4;
constexpr int kViewporterVersion = 1;
constexpr int kFractionalScaleVersion = 1;
constexpr const char* kSocketName = "wayland-0";

// Declared ahead because a Surface points back at the server that owns it.
class Server;

// A buffer attached and not yet committed, forgotten when its client destroys it first.
struct PendingBuffer {
  wl_listener gone;  // first: a listener's address is its watch's
  // Null also means that the listener is linked nowhere; forgetPending() relies on this to unlink
  // it just once.
  wl_resource* buffer = nullptr;
};

// A client's wl_surface, with what the protocols add to it. Owned by the server, gone with its
// resource; its add-ons' resources then point at no surface.
struct Surface {
  Server* server = nullptr;
  PendingBuffer pending;
  bool attached = false;  // a buffer, or none, attached since the last commit
  // commit() copies this and leaves it set, so a scale asked for once holds for later commits
  // until the client sets another.
  int pendingScale = 1;
  int scale = 1;
  std::optional<Extent> pendingViewport;
  std::optional<Extent> viewport;
  // The handlers for a destroyed add-on clear this pointer and the two others below, and
  // surfaceGone() clears the pointers back, so surface and add-on may go in either order.
  wl_resource* layer = nullptr;  // its zwlr_layer_surface_v1
  Extent layerSize;
  bool configured = false;  // its layer surface was told its size
  wl_resource* viewportObject = nullptr;
  wl_resource* fractionalScale = nullptr;
};

// The compositor itself. All but its constructor and destructor and what the test calls (post,
// comesToCommit) runs on the compositor's thread, in libwayland-server's dispatch; the two meet
// under the mutex.
class Server {
 public:
  // Everything is set up on the caller's thread before the compositor's thread exists, so none of
  // it needs the mutex.
  explicit Server(const TestCompositor::Options& asked)
      : options(asked), preferredScale(asked.preferredScale), display_(wl_display_create(), &wl_display_destroy) {
    wl_display* display = display_.get();
    // Offers wl_shm. commit() can read a buffer's size only because libwayland itself keeps the
    // buffers made through this global.
    wl_display_init_shm(display);
    wl_global_create(display, &wl_compositor_interface, kCompositorVersion, this, &Server::bindCompositor);
    wl_global_create(display, &wl_output_interface, kOutputVersion, this, &Server::bindOutput);
    // A global that is not created is not announced, so a client then finds a compositor without
    // the layer shell.
    if (asked.layer == TestCompositor::Layer::offered)
      wl_global_create(display, &zwlr_layer_shell_v1_interface, kLayerShellVersion, this, &Server::bindLayerShell);
    // The two come together: a client told a fractional scale needs a viewport to map its larger
    // buffer onto the surface's size.
    if (asked.fractionalScaling == TestCompositor::FractionalScaling::offered) {
      wl_global_create(display, &wp_viewporter_interface, kViewporterVersion, this, &Server::bindViewporter);
      wl_global_create(display, &wp_fractional_scale_manager_v1_interface, kFractionalScaleVersion, this,
                       &Server::bindFractionalScales);
    }
    // Non-blocking, so that a read in wake() with nothing to fetch returns instead of stopping the
    // whole event loop.
    wakeFd_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_) throw std::runtime_error("cannot make the compositor's wake-up descriptor");
    wakeSource_ =
        wl_event_loop_add_fd(wl_display_get_event_loop(display), wakeFd_.get(), WL_EVENT_READABLE, &Server::wake, this);
    listen();
    // Started last: from here on the display belongs to this thread, and other threads go through
    // post().
    thread_ = std::thread([display] { wl_display_run(display); });
  }

  ~Server() {
    // Posted, so that the loop is woken and ends from its own thread, after the tasks queued
    // earlier have run.
    post([display = display_.get()] { wl_display_terminate(display); });
    // Once joined, no other thread uses the display, and the rest of the teardown can touch it
    // from here.
    thread_.join();
    // The clients' objects go now, while the surfaces they point at are still here.
    wl_display_destroy_clients(display_.get());
    // Members are destroyed in reverse order, so wakeFd_ closes before display_ goes; the source
    // watching it has to leave the loop first.
    wl_event_source_remove(wakeSource_);
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::vector<std::string> clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + dir_.path().string(), std::string("WAYLAND_DISPLAY=") + kSocketName};
  }

  // Runs `task` on the compositor's thread, which alone may touch its objects.
  void post(std::function<void()> task) {
    {
      // The lock covers the queue alone and is released before the write, so the woken thread does
      // not run straight into it.
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    // Written only after the task is queued. The other way round, wake() could use up the signal,
    // find an empty queue and leave the task waiting for the next post.
    const std::uint64_t one = 1;
    if (::write(wakeFd_.get(), &one, sizeof one) != sizeof one)
      throw std::runtime_error("cannot wake the compositor's thread");
  }

  // Called from commit() on the compositor's thread, while the test's thread may be waiting in
  // comesToCommit().
  void record(const Commit& commit) {
    const std::lock_guard lock(mutex_);
    commits_.push_back(commit);
    recorded_.notify_all();
  }

  ::testing::AssertionResult comesToCommit(const Commit& expected, std::chrono::milliseconds deadline) const {
    // Only the newest commit counts: after A and then B, waiting for A goes on until A is
    // committed again. The condition is tested before the first sleep, so a commit already
    // recorded succeeds at once.
    std::unique_lock lock(mutex_);
    if (recorded_.wait_for(lock, deadline, [&] { return !commits_.empty() && commits_.back() == expected; }))
      return ::testing::AssertionSuccess();
    // wait_for() returns with the lock held, so the list printed is the same one that was last
    // compared.
    auto failure = ::testing::AssertionFailure()
                   << "the last buffer committed is not " << ::testing::PrintToString(expected) << " after "
                   << deadline.count() << " ms; committed: ";
    if (commits_.empty()) failure << "none";
    for (std::size_t i = 0; i < commits_.size(); ++i)
      failure << (i ? "; " : "") << ::testing::PrintToString(commits_[i]);
    return failure;
  }

  // For the compositor's thread: commit() takes its configure serials from here.
  wl_display* display() const { return display_.get(); }

  // Constant from construction on, so both threads may read it without the lock.
  const TestCompositor::Options options;
  // On the compositor's thread only:
  std::uint32_t preferredScale;                    // what each new fractional scale object is told
  // Held by pointer because resources keep a Surface's address as their user data, which must
  // survive the vector's growth. Declared before display_, so it is destroyed after it.
  std::vector<std::unique_ptr<Surface>> surfaces;  // every client's

 private:
  void listen() {
    // The socket is bound by hand because wl_display_add_socket() would look for its folder in
    // this process's own XDG_RUNTIME_DIR, while clients are sent to dir_.
    const fs::path socket = dir_.path() / kSocketName;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
    // The display expects a descriptor that is already listening. Clients may connect from then
    // on, even before the thread runs: the kernel keeps them in the backlog. Until the display has
    // accepted the descriptor, UniqueFd closes it on failure.
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), 4) != 0 || wl_display_add_socket_fd(display_.get(), fd.get()) != 0)
      throw std::runtime_error("cannot listen on " + socket.string());
    (void)fd.release();  // the display's now
  }

  static int wake(int fd, std::uint32_t, void* data) {
    auto* self = static_cast<Server*>(data);
    // A read returns the eventfd's whole count and resets it to zero: three posts before the loop
    // wakes give one read of 3 and one round over three tasks.
    std::uint64_t count = 0;
    if (::read(fd, &count, sizeof count) < 0) return 0;  // woken for nothing
    // The queue is swapped out and run without the lock, since a task that called post() or
    // record() would otherwise lock the same mutex twice. Tasks run in the order they were posted.
    std::vector<std::function<void()>> tasks;
    {
      const std::lock_guard lock(self->mutex_);
      tasks.swap(self->tasks_);
    }
    for (const auto& task : tasks) task();
    return 0;
  }

  static void bindCompositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
  static void bindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
  static void bindLayerShell(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
  static void bindViewporter(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
  static void bindFractionalScales(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);

  TempDir dir_;
  // Destroyed before dir_, which is declared above it, so the listening socket closes while its
  // folder still exists.
  std::unique_ptr<wl_display, decltype(&wl_display_destroy)> display_;
  UniqueFd wakeFd_;
  wl_event_source* wakeSource_ = nullptr;
  // Mutable, with the condition below, because comesToCommit() is const and still has to lock and
  // wait.
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  // One list for the surfaces of all clients, oldest first, and kept whole, so that a failure can
  // print the full sequence.
  std::vector<Commit> commits_;               // guarded by mutex_
  std::vector<std::function<void()>> tasks_;  // guarded by mutex_
  std::thread thread_;
};

// --- Requests that change nothing here --------------------------------------------------------

void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
// libwayland aborts the process when a request arrives whose table entry is null, so even requests
// without effect need a function.
void ignoreRectangle(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void ignoreObject(wl_client*, wl_resource*, wl_resource*) {}
void ignoreInt(wl_client*, wl_resource*, std::int32_t) {}
void ignoreUint(wl_client*, wl_resource*, std::uint32_t) {}
void ignoreOffset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
void ignoreSource(wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {}

// A resource's object of ours, made with wl_resource_create and the version its client asked for;
// a client that runs out of memory here has its connection ended.
wl_resource* makeResource(wl_client* client, const wl_interface* interface, int version, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, interface, version, id);
  // The caller gets null and must leave the request there.
  if (!resource) wl_client_post_no_memory(client);
  return resource;
}

// Serves a wl_surface and its add-ons alike, as both carry the Surface as user data. For a
// wl_surface it is set as long as the resource lives; for an add-on it is null once the surface
// has gone.
Surface* surfaceOf(wl_resource* resource) { return static_cast<Surface*>(wl_resource_get_user_data(resource)); }

// --- wl_surface -----------------------------------------------------------------------------

void forgetPending(Surface& s) {
  // Unlinking a listener that is in no list would write through stale pointers, hence the test.
  if (s.pending.buffer) wl_list_remove(&s.pending.gone.link);
  s.pending.buffer = nullptr;
}

void attach(wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t, std::int32_t) {
  Surface& s = *surfaceOf(resource);
  // There is one listener per surface, so it must leave the previous buffer's list before it joins
  // another's; otherwise both lists would be corrupted.
  forgetPending(s);
  s.attached = true;
  // Attaching no buffer is valid and takes the surface's content away; the next commit then
  // records nothing.
  if (!buffer) return;
  s.pending.buffer = buffer;
  // Runs while the buffer is being destroyed. It unlinks itself and clears the pointer, so that
  // commit() does not use a dead buffer and forgetPending() does not unlink a second time.
  s.pending.gone.notify = [](wl_listener* listener, void*) {
    wl_list_remove(&listener->link);
    reinterpret_cast<PendingBuffer*>(listener)->buffer = nullptr;
  };
  wl_resource_add_destroy_listener(buffer, &s.pending.gone);
}

void frame(wl_client* client, wl_resource*, std::uint32_t id) {
  // Nothing is shown on a screen here: the frame is done at once.
  wl_resource* callback = makeResource(client, &wl_callback_interface, 1, id);
  if (!callback) return;
  // Sent on the request itself, without waiting for the commit, and with 0 as the time of every
  // frame.
  wl_callback_send_done(callback, 0);
  // A callback's done event is its last, and the client sends no destroy request for it, so the
  // server ends the resource.
  wl_resource_destroy(callback);
}

void setBufferScale(wl_client*, wl_resource* resource, std::int32_t scale) {
  // Held back until commit(), so that a new scale and the buffer drawn for it take effect
  // together.
  surfaceOf(resource)->pendingScale = scale;
}

void commit(wl_client*, wl_resource* resource) {
  Surface& s = *surfaceOf(resource);
  // The double-buffered state: what was asked since the last commit applies from now on.
  s.scale = s.pendingScale;
  // The pending value stays, as with the scale: a destination set once applies to later commits as
  // well.
  s.viewport = s.pendingViewport;
  // Only a commit with a new buffer is recorded. After a 200x100 buffer at scale 2, the record
  // says 200x100 and 2, in buffer pixels and not divided; a following commit that only changes the
  // viewport adds no record.
  if (s.attached) {
    s.attached = false;
    if (wl_resource* buffer = s.pending.buffer) {
      // Drops the destroy watch; the local pointer remains for the calls below.
      forgetPending(s);
      // Null for a buffer that is not in shared memory: it is released to the client but leaves no
      // record.
      if (wl_shm_buffer* shm = wl_shm_buffer_get(buffer))
        s.server->record({.buffer = {wl_shm_buffer_get_width(shm), wl_shm_buffer_get_height(shm)},
                          .bufferScale = s.scale,
                          .viewport = s.viewport});
      // Nothing of its pixels is kept: the client may have the buffer back at once.
      wl_buffer_send_release(buffer);
    }
  }
  // A layer surface's first commit asks for its size, which is granted as asked.
  if (s.layer && !s.configured) {
    // Keeps later commits from sending another configure. layerGone() clears it, so a new layer
    // surface on the same wl_surface gets its own.
    s.configured = true;
    // With set_size 400x48 before the first commit, the client is told 400x48. The acknowledgement
    // it sends back is ignored.
    zwlr_layer_surface_v1_send_configure(s.layer, wl_display_next_serial(s.server->display()),
                                         static_cast<std::uint32_t>(s.layerSize.width),
                                         static_cast<std::uint32_t>(s.layerSize.height));
  }
}

// libwayland calls this however the resource ends: by the client's request, by its disconnection,
// or in the server's destructor.
void surfaceGone(wl_resource* resource) {
  Surface* s = surfaceOf(resource);
  // The listener is part of the Surface, so it must leave the buffer's list before the Surface is
  // freed.
  forgetPending(*s);
  // Add-on resources may outlive the surface; with null as user data their handlers know there is
  // nothing left to change.
  for (wl_resource* addOn : {s->layer, s->viewportObject, s->fractionalScale})
    if (addOn) wl_resource_set_user_data(addOn, nullptr);
  // Frees the Surface, so it has to be the last step.
  std::erase_if(s->server->surfaces, [&](const auto& owned) { return owned.get() == s; });
}

// A resource keeps a pointer to its table and not a copy, so this one and those below have static
// storage.
constexpr struct wl_surface_interface kSurface = {.destroy = destroyResource,
                                                  .attach = attach,
                                                  .damage = ignoreRectangle,
                                                  .frame = frame,
                                                  .set_opaque_region = ignoreObject,
                                                  .set_input_region = ignoreObject,
                                                  .commit = commit,
                                                  .set_buffer_transform = ignoreInt,
                                                  .set_buffer_scale = setBufferScale,
                                                  .damage_buffer = ignoreRectangle,
                                                  .offset = ignoreOffset};

constexpr struct wl_region_interface kRegion = {
    .destroy = destroyResource, .add = ignoreRectangle, .subtract = ignoreRectangle};

void createSurface(wl_client* client, wl_resource* resource, std::uint32_t id) {
  auto* server = static_cast<Server*>(wl_resource_get_user_data(resource));
  // Made before the Surface, so that a failure leaves no entry in the list without a resource to
  // remove it later.
  wl_resource* surface = makeResource(client, &wl_surface_interface, wl_resource_get_version(resource), id);
  if (!surface) return;
  Surface& s = *server->surfaces.emplace_back(std::make_unique<Surface>());
  s.server = server;
  // From here on surfaceGone() removes the Surface when the resource goes.
  wl_resource_set_implementation(surface, &kSurface, &s, surfaceGone);
}

void createRegion(wl_client* client, wl_resource* resource, std::uint32_t id) {
  if (wl_resource* region = makeResource(client, &wl_region_interface, wl_resource_get_version(resource), id))
    wl_resource_set_implementation(region, &kRegion, nullptr, nullptr);
}

void Server::bindCompositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  static constexpr struct wl_compositor_interface kCompositor = {.create_surface = createSurface,
                                                                 .create_region = createRegion};
  // The data is the Server given to wl_global_create(); as the resource's user data it reaches
  // createSurface(). libwayland has already refused versions above the one offered.
  if (wl_resource* r = makeResource(client, &wl_compositor_interface, static_cast<int>(version), id))
    wl_resource_set_implementation(r, &kCompositor, data, nullptr);
}

// --- wl_output --------------------------------------------------------------------------------

void Server::bindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  static constexpr struct wl_output_interface kOutput = {.release = destroyResource};
  wl_resource* r = makeResource(client, &wl_output_interface, static_cast<int>(version), id);
  if (!r) return;
  wl_resource_set_implementation(r, &kOutput, data, nullptr);
  const int scale = static_cast<Server*>(data)->options.outputScale;
  wl_output_send_geometry(r, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "VORK", "Test", WL_OUTPUT_TRANSFORM_NORMAL);
  // A mode is in physical pixels and millihertz. Multiplying by the scale keeps the logical size
  // at 1280x800: scale 2 gives 2560x1600, at 60 Hz.
  wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1280 * scale, 800 * scale, 60000);
  // An event newer than the version the client bound would be unknown to it and break its
  // connection, hence the version tests here and below.
  if (version >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(r, scale);
  if (version >= WL_OUTPUT_NAME_SINCE_VERSION) {
    wl_output_send_name(r, "TEST-1");
    wl_output_send_description(r, "the test's own output");
  }
  // Must come last: it tells the client that the set of properties is complete and can be applied
  // as one.
  if (version >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(r);
}

// --- zwlr_layer_shell_v1 ----------------------------------------------------------------------

void setLayerSize(wl_client*, wl_resource* resource, std::uint32_t width, std::uint32_t height) {
  // Stored at once and read by the commit that sends the configure; a size set after that brings
  // no further configure.
  if (Surface* s = surfaceOf(resource)) s->layerSize = {static_cast<int>(width), static_cast<int>(height)};
}

void ignoreMargin(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

void layerGone(wl_resource* resource) {
  // No surface is left here when the wl_surface was destroyed first.
  if (Surface* s = surfaceOf(resource)) {
    s->layer = nullptr;
    s->configured = false;
  }
}

void getLayerSurface(wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource* surface, wl_resource*,
                     std::uint32_t, const char*) {
  static constexpr struct zwlr_layer_surface_v1_interface kLayerSurface = {.set_size = setLayerSize,
                                                                           .set_anchor = ignoreUint,
                                                                           .set_exclusive_zone = ignoreInt,
                                                                           .set_margin = ignoreMargin,
                                                                           .set_keyboard_interactivity = ignoreUint,
                                                                           .get_popup = ignoreObject,
                                                                           .ack_configure = ignoreUint,
                                                                           .destroy = destroyResource,
                                                                           .set_layer = ignoreUint};
  wl_resource* layer = makeResource(client, &zwlr_layer_surface_v1_interface, wl_resource_get_version(resource), id);
  if (!layer) return;
  // The protocol's type check guarantees a wl_surface here, and a live one has its Surface.
  Surface* s = surfaceOf(surface);
  wl_resource_set_implementation(layer, &kLayerSurface, s, layerGone);
  // This makes the next commit() answer with a configure.
  s->layer = layer;
}

void Server::bindLayerShell(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  static constexpr struct zwlr_layer_shell_v1_interface kLayerShell = {.get_layer_surface = getLayerSurface,
                                                                       .destroy = destroyResource};
  if (wl_resource* r = makeResource(client, &zwlr_layer_shell_v1_interface, static_cast<int>(version), id))
    wl_resource_set_implementation(r, &kLayerShell, data, nullptr);
}

// --- wp_viewporter ----------------------------------------------------------------------------

void setDestination(wl_client*, wl_resource* resource, std::int32_t width, std::int32_t height) {
  Surface* s = surfaceOf(resource);
  // The viewport can outlive its surface; the request then changes nothing.
  if (!s) return;
  // -1 × -1 takes the destination away.
  s->pendingViewport = width == -1 && height == -1 ? std::nullopt : std::optional<Extent>(Extent{width, height});
}

void viewportGone(wl_resource* resource) {
  if (Surface* s = surfaceOf(resource)) {
    s->viewportObject = nullptr;
    // Only the pending value goes: the current viewport holds until the next commit, as for a
    // destination taken away with -1 × -1.
    s->pendingViewport.reset();
  }
}

void getViewport(wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource* surface) {
  static constexpr struct wp_viewport_interface kViewport = {
      .destroy = destroyResource, .set_source = ignoreSource, .set_destination = setDestination};
  wl_resource* viewport = makeResource(client, &wp_viewport_interface, wl_resource_get_version(resource), id);
  if (!viewport) return;
  Surface* s = surfaceOf(surface);
  wl_resource_set_implementation(viewport, &kViewport, s, viewportGone);
  s->viewportObject = viewport;
}

void Server::bindViewporter(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  static constexpr struct wp_viewporter_interface kViewporter = {.destroy = destroyResource,
                                                                 .get_viewport = getViewport};
  if (wl_resource* r = makeResource(client, &wp_viewporter_interface, static_cast<int>(version), id))
    wl_resource_set_implementation(r, &kViewporter, data, nullptr);
}

// --- wp_fractional_scale_manager_v1 -----------------------------------------------------------

void fractionalScaleGone(wl_resource* resource) {
  if (Surface* s = surfaceOf(resource)) s->fractionalScale = nullptr;
}

void getFractionalScale(wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource* surface) {
  static constexpr struct wp_fractional_scale_v1_interface kFractionalScale = {.destroy = destroyResource};
  wl_resource* scale = makeResource(client, &wp_fractional_scale_v1_interface, wl_resource_get_version(resource), id);
  if (!scale) return;
  Surface* s = surfaceOf(surface);
  wl_resource_set_implementation(scale, &kFractionalScale, s, fractionalScaleGone);
  // Remembered so that setPreferredScale() can reach this object later.
  s->fractionalScale = scale;
  // As a compositor tells it once it knows the surface's output; here there is only one.
  wp_fractional_scale_v1_send_preferred_scale(scale, s->server->preferredScale);
}

void Server::bindFractionalScales(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  static constexpr struct wp_fractional_scale_manager_v1_interface kManager = {
      .destroy = destroyResource, .get_fractional_scale = getFractionalScale};
  if (wl_resource* r = makeResource(client, &wp_fractional_scale_manager_v1_interface, static_cast<int>(version), id))
    wl_resource_set_implementation(r, &kManager, data, nullptr);
}

}  // namespace

struct TestCompositor::Impl {
  explicit Impl(const Options& options) : server(options) {}
  Server server;
};

// When this returns, the socket is listening, so a client can be started straight away.
TestCompositor::TestCompositor(Options options) : impl_(std::make_unique<Impl>(options)) {}

// Defined here, where Impl is complete, as unique_ptr needs; it stops the compositor's thread
// through the server's destructor.
TestCompositor::~TestCompositor() = default;

std::vector<std::string> TestCompositor::clientEnvironment() const { return impl_->server.clientEnvironment(); }

// The scale counts in 120ths, as the protocol has it: 180 means 1.5. The call returns before
// clients are told.
void TestCompositor::setPreferredScale(std::uint32_t scale) {
  Server& server = impl_->server;
  // Capturing the server by reference holds because its destructor joins the thread before the
  // members go.
  server.post([&server, scale] {
    server.preferredScale = scale;
    // Objects that exist are told now, and later ones get the stored value when they are made. The
    // loop sends the events out when it next flushes its clients.
    for (const auto& s : server.surfaces)
      if (s->fractionalScale) wp_fractional_scale_v1_send_preferred_scale(s->fractionalScale, scale);
  });
}

::testing::AssertionResult TestCompositor::comesToCommit(const Commit& expected,
                                                         std::chrono::milliseconds deadline) const {
  return impl_->server.comesToCommit(expected, deadline);
}

// GoogleTest finds this by its name and argument type, and comesToCommit() prints through it: for
// example "2560x1600 at buffer scale 2 onto 1280x800".
void PrintTo(const TestCompositor::Commit& commit, std::ostream* out) {
  *out << commit.buffer.width << "x" << commit.buffer.height << " at buffer scale " << commit.bufferScale;
  if (commit.viewport)
    *out << " onto " << commit.viewport->width << "x" << commit.viewport->height;
  else
    *out << " without a viewport";
}

}  // namespace vork::testing
