#pragma once

namespace vork::appkit {

enum class GpuRenderNode {
  absent,   // rendering would fall back to Mesa's software rasteriser
  present,  // /dev/dri/renderD*: a GPU the process may draw with
};

// Whether the machine offers a GPU render node.
GpuRenderNode gpuRenderNode();

}  // namespace vork::appkit
