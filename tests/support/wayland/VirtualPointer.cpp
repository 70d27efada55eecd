/*
 * Drives a pointer over a client connection to a Wayland compositor. The constructor connects,
 * collects the globals it needs from the registry and creates the pointer on the seat. After that,
 * each gesture queues its requests, closes each group of them with a frame and ends in a
 * roundtrip, so it returns only when the compositor has handled them. A failed roundtrip surfaces
 * as std::runtime_error from whichever call was running.
 */
#include "VirtualPointer.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/cards/desktop/WaylandProxy.h"
#include "virtual-pointer-v1-client.h"

namespace vork::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A swipe as a touchpad reports one that WebKit takes for a history swipe: 30 scroll frames
// of 15 units, 10 ms apart, then the fingers lift (axis_stop). Shorter or slower runs may stay
// below the distance or speed a swipe needs.
constexpr int kSwipeFrames = 30;
constexpr double kSwipeStep = 15;
constexpr auto kFrameInterval = 10ms;
constexpr double kWheelNotch = 15;

using host::WlOwned;

// Milliseconds cut to the protocol's 32 bits, so the value wraps to 0 after about 49.7 days of the
// steady clock.
std::uint32_t now() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace

struct VirtualPointer::Connection {
  // Members are destroyed from last to first, so the pointer goes before its manager and the
  // display closes after everything made from it. Keep the display on top: a proxy must not
  // outlive its connection.
  WlOwned<wl_display, wl_display_disconnect> display;
  WlOwned<wl_registry, wl_registry_destroy> registry;
  WlOwned<wl_seat, wl_seat_destroy> seat;
  WlOwned<zwlr_virtual_pointer_manager_v1, zwlr_virtual_pointer_manager_v1_destroy> manager;
  WlOwned<zwlr_virtual_pointer_v1, zwlr_virtual_pointer_v1_destroy> pointer;

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<Connection*>(data);
    // The first seat announced is kept; further ones are ignored.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat) {
      self->seat.reset(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
      // Binding above the announced version is a protocol error, hence the smaller of that and 2.
      self->manager.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, std::min(version, 2u))));
    }
  }
  // Empty but needed: libwayland aborts when an event arrives for a null listener entry.
  static void globalRemove(void*, wl_registry*, std::uint32_t) {}

  // Sends what is queued and waits until the compositor has handled all of it.
  void sync() {
    if (wl_display_roundtrip(display.get()) < 0) throw std::runtime_error("the compositor closed the connection");
  }
};

VirtualPointer::VirtualPointer(const std::filesystem::path& socket) : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  c.display.reset(wl_display_connect(socket.c_str()));
  if (!c.display) throw std::runtime_error("cannot connect to the compositor at " + socket.string());
  c.registry.reset(wl_display_get_registry(c.display.get()));
  // Static because libwayland keeps the pointer to the listener rather than a copy.
  static const wl_registry_listener listener{&Connection::global, &Connection::globalRemove};
  wl_registry_add_listener(c.registry.get(), &listener, &c);
  // The globals are announced during this roundtrip, so the listener has to be in place before it
  // and the check below has to come after.
  c.sync();
  if (!c.seat || !c.manager) throw std::runtime_error("the compositor offers no seat or no virtual pointers");
  c.pointer.reset(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.manager.get(), c.seat.get()));
  // Makes a refusal to create the pointer fail here instead of in the first gesture.
  c.sync();
}

// Defined here, where Connection is complete, as unique_ptr needs in order to delete it.
VirtualPointer::~VirtualPointer() = default;

void VirtualPointer::moveTo(int x, int y, int width, int height) {
  Connection& c = *connection_;
  // The position counts as a fraction of the extent: x 640 of width 1280 is the middle. Negative
  // values would turn into huge unsigned ones.
  zwlr_virtual_pointer_v1_motion_absolute(c.pointer.get(), now(), static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(width),
                                          static_cast<std::uint32_t>(height));
  zwlr_virtual_pointer_v1_frame(c.pointer.get());
  c.sync();
}

void VirtualPointer::click() {
  Connection& c = *connection_;
  // Press and release each get a frame of their own, so they arrive as two separate steps.
  for (const auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
    zwlr_virtual_pointer_v1_button(c.pointer.get(), now(), BTN_LEFT, state);
    zwlr_virtual_pointer_v1_frame(c.pointer.get());
  }
  c.sync();
}

void VirtualPointer::wheelNotch() {
  Connection& c = *connection_;
  zwlr_virtual_pointer_v1_axis_discrete(c.pointer.get(), now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                        wl_fixed_from_double(kWheelNotch), 1);
  zwlr_virtual_pointer_v1_axis_source(c.pointer.get(), WL_POINTER_AXIS_SOURCE_WHEEL);
  zwlr_virtual_pointer_v1_frame(c.pointer.get());
  c.sync();
}

void VirtualPointer::swipe(SwipeDirection direction) {
  Connection& c = *connection_;
  // Negative is leftward on the axis: a whole back swipe adds up to 30 × -15 = -450, a forward one
  // to +450.
  const double step = direction == SwipeDirection::back ? -kSwipeStep : kSwipeStep;
  auto next = Clock::now();
  for (int i = 0; i < kSwipeFrames; ++i) {
    // The source follows the axis: wlroots tags only the axis named last with it.
    zwlr_virtual_pointer_v1_axis(c.pointer.get(), now(), WL_POINTER_AXIS_HORIZONTAL_SCROLL, wl_fixed_from_double(step));
    zwlr_virtual_pointer_v1_axis_source(c.pointer.get(), WL_POINTER_AXIS_SOURCE_FINGER);
    zwlr_virtual_pointer_v1_frame(c.pointer.get());
    // Sends each frame on its own; left in the queue, they would arrive in one burst.
    c.sync();
    // The pace of the fingers, not a wait for anything: a swipe is judged by its speed.
    next += kFrameInterval;
    // Sleeping until a fixed point in time absorbs what the roundtrip took, so the run stays near
    // 300 ms instead of growing with each frame's delay.
    std::this_thread::sleep_until(next);
  }
  zwlr_virtual_pointer_v1_axis_stop(c.pointer.get(), now(), WL_POINTER_AXIS_HORIZONTAL_SCROLL);
  zwlr_virtual_pointer_v1_axis_source(c.pointer.get(), WL_POINTER_AXIS_SOURCE_FINGER);
  zwlr_virtual_pointer_v1_frame(c.pointer.get());
  c.sync();
}

}  // namespace vork::testing
