/*
 * Binds one output and collects what the compositor tells about it. A new scale waits as pending
 * until the done event, which compares it with the current one, adopts it and reports the result
 * to the owner; the name is stored as soon as it arrives.
 */
#include "host/cards/desktop/WaylandOutput.h"

#include <algorithm>

#include <wayland-client.h>

namespace vork::host {
namespace {

// Version 4 brings the output's name, which --output takes.
constexpr std::uint32_t kOutputVersion = 4;

}  // namespace

WaylandOutput::WaylandOutput(wl_registry* registry, std::uint32_t globalName, std::uint32_t version)
    : globalName_(globalName), version_(std::min(version, kOutputVersion)) {
  // Bound at the lower of the two versions: with a compositor at version 3 no name event comes and
  // name() stays empty.
  output_ = static_cast<wl_output*>(wl_registry_bind(registry, globalName, &wl_output_interface, version_));
  static constexpr wl_output_listener kListener{.geometry = &WaylandOutput::geometry,
                                                .mode = &WaylandOutput::mode,
                                                .done = &WaylandOutput::done,
                                                .scale = &WaylandOutput::scaleEvent,
                                                .name = &WaylandOutput::nameEvent,
                                                .description = &WaylandOutput::description};
  wl_output_add_listener(output_, &kListener, this);
}

WaylandOutput::~WaylandOutput() {
  // An older binding has no release request, so only the client's own proxy can be destroyed.
  if (version_ >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(output_);
  else
    wl_output_destroy(output_);
}

void WaylandOutput::done(void* data, wl_output*) {
  auto* self = static_cast<WaylandOutput*>(data);
  // Compared before the pending scale is adopted, or the two would be equal each time.
  const Scale scale = self->pendingScale_ == self->scale_ ? Scale::same : Scale::changed;
  self->scale_ = self->pendingScale_;
  if (self->done_) self->done_(scale);
}

void WaylandOutput::scaleEvent(void* data, wl_output*, std::int32_t factor) {
  static_cast<WaylandOutput*>(data)->pendingScale_ = factor;
}

void WaylandOutput::nameEvent(void* data, wl_output*, const char* name) {
  static_cast<WaylandOutput*>(data)->name_ = name;
}

}  // namespace vork::host
