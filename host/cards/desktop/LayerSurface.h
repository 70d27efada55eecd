#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/cards/CardPosition.h"

struct wl_output;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace vork::host {

// Which of the output's top corners a layer surface keeps its margins from.
enum class LayerCorner { topLeft, topRight };

// The card's role on the desktop (zwlr_layer_surface_v1): on the bottom layer, above the wallpaper
// and below every window, anchored to one of the output's top corners with `margins` from its side
// (x) and its top (y), taking no keyboard input and keeping no room from other surfaces. The
// compositor measures the margins from the room that panels keep, not from the output's edge.
class LayerSurface {
 public:
  struct Events {
    std::function<void()> configured;  // acknowledged: the surface may now show a buffer
    std::function<void()> closed;      // the compositor took it away (its output went)
  };

  // Followed by a commit without a buffer, after which the compositor configures the surface.
  LayerSurface(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output, const std::string& nameSpace,
               std::uint32_t width, std::uint32_t height, LayerCorner corner, CardPosition margins, Events events);
  ~LayerSurface();
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

 private:
  static void configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                        std::uint32_t height);
  static void closed(void* data, zwlr_layer_surface_v1* layer);

  zwlr_layer_surface_v1* layer_ = nullptr;
  Events events_;
};

}  // namespace vork::host
