/*
 * Tells whether a GPU is there from device file names alone.
 */
#include "appkit/Gpu.h"

#include <filesystem>
#include <system_error>

namespace vork::appkit {

GpuRenderNode gpuRenderNode() {
  std::error_code ignored;
  // A missing folder gives an empty range, hence absent.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored))
    if (entry.path().filename().string().starts_with("renderD")) return GpuRenderNode::present;
  return GpuRenderNode::absent;
}

}  // namespace vork::appkit
