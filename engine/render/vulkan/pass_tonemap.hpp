#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

#include "engine/render/camera.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// Where tone mapping finds the auto exposure: the set of every target's state, and this target's
/// slot in it (-1: none, the camera's own exposure alone).
struct ExposureBinding {
  VkDescriptorSet set;
  std::int32_t slot = -1;
};

/// Maps the exposed HDR image (`hdr_set` samples it) into `output`.
void record_tonemap_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& hdr,
                         VkDescriptorSet hdr_set, GpuImage& output, Tonemapping mode,
                         ExposureBinding exposure);

/// Copies `source` (`source_set` samples it) into `output`, encoding sRGB in the shader: for window
/// images whose format stores values as written. `exposure_set` is bound without being read.
void record_encode_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& source,
                        VkDescriptorSet source_set, GpuImage& output, VkDescriptorSet exposure_set);

}  // namespace engine::render::vk
