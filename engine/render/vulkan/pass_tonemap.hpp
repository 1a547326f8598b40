#pragma once

#include <vulkan/vulkan.h>

#include "engine/render/camera.hpp"
#include "engine/render/vulkan/gpu_resources.hpp"
#include "engine/render/vulkan/pipelines.hpp"

namespace engine::render::vk {

/// Maps the exposed HDR image (`hdr_set` samples it) into `output`.
void record_tonemap_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& hdr,
                         VkDescriptorSet hdr_set, GpuImage& output, Tonemapping mode);

/// Copies `source` (`source_set` samples it) into `output`, encoding sRGB in the shader: for window
/// images whose format stores values as written.
void record_encode_pass(VkCommandBuffer cmd, Pipelines& pipelines, GpuImage& source,
                        VkDescriptorSet source_set, GpuImage& output);

}  // namespace engine::render::vk
