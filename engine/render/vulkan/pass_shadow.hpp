#pragma once

#include <vulkan/vulkan.h>

#include "engine/render/vulkan/frame_plan.hpp"
#include "engine/render/vulkan/pipelines.hpp"
#include "engine/render/vulkan/shadow_maps.hpp"

namespace engine::render::vk {

/// Draws the depth of every shadow map layer the plan lists (cascades, spot maps, cube faces),
/// then leaves the maps ready for sampling by the camera passes.
void record_shadow_pass(VkCommandBuffer cmd, Pipelines& pipelines, VkDescriptorSet scene_set,
                        const FramePlan& plan, ShadowMaps& maps);

}  // namespace engine::render::vk
